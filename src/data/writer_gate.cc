#include "data/writer_gate.h"

#include <map>
#include <utility>

namespace tarnbeck::data {

namespace {

std::mutex gates_mutex;
// Gates in use, by file; an entry whose gate has no holder left is replaced when next asked for.
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<WriterGate>>& Gates() {
  static auto* gates = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<WriterGate>>;
  return *gates;
}

}  // namespace

std::shared_ptr<WriterGate> WriterGate::For(const FileIdentity& identity) {
  std::lock_guard lock(gates_mutex);
  auto& gates = Gates();
  std::weak_ptr<WriterGate>& entry = gates[{identity.device, identity.inode}];
  std::shared_ptr<WriterGate> gate = entry.lock();
  if (!gate) {
    // Drop entries of gates no longer in use, so that the map stays as small as the files open.
    for (auto it = gates.begin(); it != gates.end();) {
      it = it->second.expired() && &it->second != &entry ? gates.erase(it) : std::next(it);
    }
    gate = std::make_shared<WriterGate>();
    entry = gate;
  }
  return gate;
}

bool WriterGate::Acquire(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  if (!held_ && queue_.empty()) {
    held_ = true;
    return true;
  }
  Waiter self;
  auto place = queue_.insert(queue_.end(), &self);
  if (self.wake.wait_until(lock, deadline, [&] { return self.granted; })) return true;
  queue_.erase(place);  // not granted: Release has not reached this waiter
  return false;
}

void WriterGate::Release() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    held_ = false;
    return;
  }
  // Handed straight to the first waiter: no later comer can take it in between.
  Waiter* next = queue_.front();
  queue_.pop_front();
  next->granted = true;
  next->wake.notify_one();
}

size_t WriterGate::Waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool WriterGateHold::Take(std::shared_ptr<WriterGate> gate, std::chrono::milliseconds timeout) {
  if (!gate->Acquire(timeout)) return false;
  gate_ = std::move(gate);
  return true;
}

void WriterGateHold::Release() {
  if (!gate_) return;
  std::shared_ptr<WriterGate> gate = std::move(gate_);
  gate->Release();
}

}  // namespace tarnbeck::data
