// FailingVfs: a SQLite VFS that forwards every call to the default VFS and, on demand, makes a chosen
// call fail as a full disk or a failing device would (SQLITE_FULL, SQLITE_IOERR_*), and counts the
// calls. While a FailingVfs lives it is SQLite's default VFS, so every connection opened in that time
// (the provider's included, since its connection string cannot name a VFS) goes through it; the
// destructor makes the previous default the default again. Connections opened through the shim keep
// working after that (the shim's tables are never freed), but no longer fail.
//
// Faults are armed per operation: the call of `op` on a matching file after `skip` more matching
// calls fails with `rc` (once, or every time until Heal when sticky). Counts include failed calls.
//
// Statement faults: the shim also counts the statements that connections opened through it start
// (SQLite's statement trace; trigger programs are part of their statement) and keeps their texts.
// FailStatement makes the chosen operations fail for the whole of one statement, so that the Nth
// statement of a method fails however much of the file it would touch; a statement that touches no
// file (SELECT 1) cannot fail this way and runs as usual.
//
// Thread rules: one FailingVfs at a time in a process; arming, healing and counting may race with
// connections in use on other threads (the state is under a mutex).
#ifndef TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_
#define TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_

#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace tarnbeck::testing {

// kLock is the taking of a lock: a file lock (xLock) or a lock of the WAL index (xShmLock); releases
// never fail. Every statement that reads or writes the database takes one first.
enum class VfsOp { kOpen, kRead, kWrite, kSync, kTruncate, kLock };
inline constexpr int kVfsOpCount = 6;

// A set of operations, for FailStatement.
constexpr unsigned OpBit(VfsOp op) { return 1u << static_cast<unsigned>(op); }
inline constexpr unsigned kAllOps = (1u << kVfsOpCount) - 1;

// Which files a fault or a count concerns, by the kind SQLite opens them as (a bit set).
namespace vfsfile {
inline constexpr unsigned kMainDb = 1;   // the database file itself
inline constexpr unsigned kWal = 2;      // its write-ahead log
inline constexpr unsigned kJournal = 4;  // rollback, statement and super journals
inline constexpr unsigned kOther = 8;    // temporary databases and anything else
inline constexpr unsigned kAny = 15;
}  // namespace vfsfile

class FailingVfs {
 public:
  FailingVfs();
  ~FailingVfs();
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;

  // Arms `op`: its call on a file of `files` after `skip` more such calls fails with `rc`; a sticky
  // fault then goes on failing every such call until Heal. Replaces an earlier fault of `op`.
  void FailAfter(VfsOp op, int skip, int rc, unsigned files = vfsfile::kAny, bool sticky = false);
  void FailNext(VfsOp op, int rc, unsigned files = vfsfile::kAny) { FailAfter(op, 0, rc, files); }
  // Arms a statement fault: while the `n`th statement counted from now (1-based) runs, every call of
  // an operation in `ops` (OpBit set) on a file of `files` fails with `rc`. The fault ends when the
  // next statement starts, or at Heal. Replaces an earlier statement fault.
  void FailStatement(int n, int rc, unsigned ops, unsigned files = vfsfile::kAny);
  // Disarms every fault.
  void Heal();

  // Statements started since construction or ResetCounts, and their texts (as written, before
  // binding), in order.
  int Statements() const;
  std::vector<std::string> StatementTexts() const;
  // `observer` is called as each statement starts, before it touches the file, with its 1-based
  // number, its text and its connection (not under the shim's lock). It may run statements of its
  // own on that connection (they are not counted), to see what the statement will see, uncommitted
  // writes of an open transaction included, or open connections of its own on BaseName(). An empty
  // function removes it.
  void OnStatement(std::function<void(int, const std::string&, sqlite3*)> observer);

  // Calls of `op` on files of `files` since construction or ResetCounts.
  int Count(VfsOp op, unsigned files = vfsfile::kAny) const;
  // Faults that fired since construction or ResetCounts.
  int Injected() const;
  void ResetCounts();

  // Stops the clock of the shim's connections at the present time ("now" in SQL, getdate()), so that
  // two runs of the same statements write the same times; Heal does not restart it, the destructor does.
  void FreezeClock();

  // The name of the VFS the shim forwards to: open a connection with it to read the files unhindered.
  const char* BaseName() const;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_
