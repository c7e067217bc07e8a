#include "bindings/handle_table.h"

#include <atomic>
#include <unordered_map>
#include <utility>

#include "bindings/wrong_thread.h"
#include "tarnbeck/error.h"

namespace tarnbeck::bindings {
namespace {

std::atomic<uint32_t> next_thread_serial{1};

struct ThreadTable {
  uint32_t serial = next_thread_serial.fetch_add(1, std::memory_order_relaxed);
  uint32_t next_local = 1;
  std::unordered_map<uint32_t, std::shared_ptr<Object>> objects;
};

ThreadTable& Table() {
  thread_local ThreadTable table;
  return table;
}

// The table's entry of `handle`. REQUIRES: handle != 0.
std::unordered_map<uint32_t, std::shared_ptr<Object>>::iterator Find(ThreadTable& table, uint64_t handle) {
  if (static_cast<uint32_t>(handle >> 32) != table.serial) {
    // A serial that was never issued is as unknown as a released handle.
    if ((handle >> 32) == 0 || (handle >> 32) >= next_thread_serial.load(std::memory_order_relaxed)) {
      Raise(err::kObjectNotSet, u"the handle was never issued");
    }
    throw WrongThreadError();
  }
  auto found = table.objects.find(static_cast<uint32_t>(handle));
  if (found == table.objects.end()) {
    Raise(err::kObjectNotSet, u"the handle was released or never issued");
  }
  return found;
}

}  // namespace

uint64_t AddHandle(std::shared_ptr<Object> object) {
  if (!object) {
    return 0;
  }
  ThreadTable& table = Table();
  if (table.next_local == 0) {
    // 2^32 handles on one thread: a new one could repeat an old one.
    Raise(err::kOutOfMemory, u"this thread has used up its object handles");
  }
  const uint32_t local = table.next_local;
  table.objects.emplace(local, std::move(object));
  ++table.next_local;
  return (static_cast<uint64_t>(table.serial) << 32) | local;
}

std::shared_ptr<Object> ObjectOfHandle(uint64_t handle) {
  if (handle == 0) {
    return nullptr;
  }
  ThreadTable& table = Table();
  return Find(table, handle)->second;
}

void ReleaseHandle(uint64_t handle) {
  if (handle == 0) {
    return;
  }
  ThreadTable& table = Table();
  auto found = Find(table, handle);
  // The object may end here and run its destructor: take it out of the table first.
  std::shared_ptr<Object> object = std::move(found->second);
  table.objects.erase(found);
}

size_t HandleCount() { return Table().objects.size(); }

}  // namespace tarnbeck::bindings
