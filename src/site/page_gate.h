// PageGate: at most `slots` holders at once. A caller that finds every slot taken sleeps (it does
// not spin or yield). Sleepers are woken in the order they arrived, one per released slot. A caller
// that is running when a slot is freed may take it before the woken sleeper gets a processor (the
// slot would otherwise sit idle while that thread waits to be scheduled, and on few cores the pages
// queue behind threads that cannot run); a sleeper that loses a slot so goes back to the head of the
// queue and the next released slot is handed to it, so that no waiter is passed over twice.
//
// Thread rules: every member may be called from any thread. Release must be called once for every
// Acquire, by any thread; Slot does both for a scope. The gate must outlive its waiters.
#ifndef TARNBECK_SITE_PAGE_GATE_H_
#define TARNBECK_SITE_PAGE_GATE_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tarnbeck::site {

class PageGate {
 public:
  // REQUIRES: slots > 0.
  explicit PageGate(std::ptrdiff_t slots);
  PageGate(const PageGate&) = delete;
  PageGate& operator=(const PageGate&) = delete;

  // Blocks until the caller holds a slot.
  void Acquire();
  // Gives the slot back: to the longest waiter if there is one, else to the free slots.
  void Release();

  // Slots free now and callers waiting now (a moment's view, for tests).
  std::ptrdiff_t free_slots();
  std::ptrdiff_t waiting();

  // Holds one slot for its lifetime.
  class Slot {
   public:
    explicit Slot(PageGate& gate) : gate_(gate) { gate_.Acquire(); }
    ~Slot() { gate_.Release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    PageGate& gate_;
  };

 private:
  // A sleeping caller, on its own stack; linked oldest first.
  struct Waiter {
    std::condition_variable wake;
    bool woken = false;      // a slot was freed for it: it takes it if still free
    bool granted = false;    // a slot was handed to it
    bool hand_over = false;  // it lost a freed slot once: the next one is handed to it
    Waiter* next = nullptr;
  };
  void PushBack(Waiter& waiter);
  void PushFront(Waiter& waiter);

  std::mutex mutex_;
  std::ptrdiff_t free_;
  std::ptrdiff_t waiting_ = 0;
  Waiter* first_ = nullptr;
  Waiter* last_ = nullptr;
};

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_PAGE_GATE_H_
