#include "site/page_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnbeck::site {
namespace {

// Returns once `count` callers sleep in the gate.
void AwaitWaiting(PageGate& gate, std::ptrdiff_t count) {
  while (gate.waiting() != count) std::this_thread::yield();
}

TEST(PageGateTest, NeverMoreHoldersThanSlots) {
  for (const std::ptrdiff_t slots : {1, 3, 12}) {
    SCOPED_TRACE(slots);
    PageGate gate(slots);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> passes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          PageGate::Slot slot(gate);
          const int now = ++inside;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          --inside;
          ++passes;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(passes.load(), 24 * 200);
    EXPECT_LE(most.load(), slots);
    EXPECT_EQ(gate.free_slots(), slots);
    EXPECT_EQ(gate.waiting(), 0);
  }
}

TEST(PageGateTest, WaitersEnterInArrivalOrder) {
  PageGate gate(1);  // one slot: one sleeper woken at a time, so the order shows
  gate.Acquire();
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i) {
    waiters.emplace_back([&, i] {
      gate.Acquire();
      {
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      }
      gate.Release();
    });
    AwaitWaiting(gate, i + 1);  // the next one arrives after this one sleeps
  }
  gate.Release();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(gate.free_slots(), 1);
}

// A release while someone sleeps wakes it; with nobody waiting the slot is free again.
TEST(PageGateTest, ReleaseWakesTheSleeper) {
  PageGate gate(1);
  gate.Acquire();
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    gate.Acquire();
    entered = true;
  });
  AwaitWaiting(gate, 1);
  EXPECT_FALSE(entered.load());
  gate.Release();
  waiter.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(gate.free_slots(), 0);
  EXPECT_EQ(gate.waiting(), 0);
  gate.Release();
  EXPECT_EQ(gate.free_slots(), 1);
}

}  // namespace
}  // namespace tarnbeck::site
