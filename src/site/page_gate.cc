#include "site/page_gate.h"

namespace tarnbeck::site {

PageGate::PageGate(std::ptrdiff_t slots) : free_(slots) {}

void PageGate::PushBack(Waiter& waiter) {
  waiter.next = nullptr;
  if (last_ != nullptr) {
    last_->next = &waiter;
  } else {
    first_ = &waiter;
  }
  last_ = &waiter;
  ++waiting_;
}

void PageGate::PushFront(Waiter& waiter) {
  waiter.next = first_;
  first_ = &waiter;
  if (last_ == nullptr) last_ = &waiter;
  ++waiting_;
}

void PageGate::Acquire() {
  std::unique_lock lock(mutex_);
  if (free_ > 0) {
    --free_;
    return;
  }
  Waiter self;
  PushBack(self);
  for (;;) {
    self.wake.wait(lock, [&] { return self.woken || self.granted; });
    if (self.granted) return;
    if (free_ > 0) {
      --free_;
      return;
    }
    // A running caller took the slot first: back to the head, and the next slot is handed over.
    self.woken = false;
    self.hand_over = true;
    PushFront(self);
  }
}

void PageGate::Release() {
  std::lock_guard lock(mutex_);
  Waiter* next = first_;
  if (next == nullptr) {
    ++free_;
    return;
  }
  first_ = next->next;
  if (first_ == nullptr) last_ = nullptr;
  --waiting_;
  if (next->hand_over) {
    next->granted = true;
  } else {
    ++free_;
    next->woken = true;
  }
  // Under the lock: once the waiter can see its flag it may return and its Waiter is gone.
  next->wake.notify_one();
}

std::ptrdiff_t PageGate::free_slots() {
  std::lock_guard lock(mutex_);
  return free_;
}

std::ptrdiff_t PageGate::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace tarnbeck::site
