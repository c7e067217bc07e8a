// WriterGate: the process's writers of one database file, one at a time, in arrival order.
//
// The embedded engine's write lock is a file lock that a waiter can only poll for (the busy
// handler); with several threads of one process polling, a writer that has waited long keeps losing
// to later ones, every release wakes them all, and the log is never reset because some connection
// always has a read under way. The process's own writers of a file therefore queue here first (by
// the file's identity, so every connection string and connection to it shares one gate) and sleep
// until the writer before them has committed; only then does the one at the head ask the engine for
// its lock, which it then waits for only while another process writes (the busy handler).
//
// Contracts:
// - Acquire waits up to `timeout` and hands the gate over in the order the waiters came; false when
//   the time ran out (the waiter is then out of the queue and holds nothing).
// - A holder is not a thread: the gate is released by Release on whatever thread, once per
//   successful Acquire. The gate does not nest: a second Acquire by the holder waits for itself.
#ifndef TARNBECK_DATA_WRITER_GATE_H_
#define TARNBECK_DATA_WRITER_GATE_H_

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "data/sqlite_file.h"

namespace tarnbeck::data {

class WriterGate {
 public:
  // The gate of the file with `identity`, shared by every holder of it while one exists.
  static std::shared_ptr<WriterGate> For(const FileIdentity& identity);

  bool Acquire(std::chrono::milliseconds timeout);
  void Release();

  // Writers waiting (not counting the holder); for tests.
  size_t Waiting();

 private:
  struct Waiter {
    std::condition_variable wake;
    bool granted = false;
  };
  std::mutex mutex_;
  bool held_ = false;
  std::list<Waiter*> queue_;  // the waiters, first come first
};

// Holds a gate from a successful Acquire until Release or destruction.
class WriterGateHold {
 public:
  WriterGateHold() = default;
  WriterGateHold(const WriterGateHold&) = delete;
  WriterGateHold& operator=(const WriterGateHold&) = delete;
  ~WriterGateHold() { Release(); }

  // Takes `gate` (waiting up to `timeout`); false when the time ran out. Must not already hold one.
  bool Take(std::shared_ptr<WriterGate> gate, std::chrono::milliseconds timeout);
  void Release();
  bool Holds() const { return gate_ != nullptr; }

 private:
  std::shared_ptr<WriterGate> gate_;
};

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_WRITER_GATE_H_
