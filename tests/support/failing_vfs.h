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
// Thread rules: one FailingVfs at a time in a process; arming, healing and counting may race with
// connections in use on other threads (the state is under a mutex).
#ifndef TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_
#define TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_

namespace tarnbeck::testing {

enum class VfsOp { kOpen, kRead, kWrite, kSync, kTruncate };
inline constexpr int kVfsOpCount = 5;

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
  // Disarms every fault.
  void Heal();

  // Calls of `op` on files of `files` since construction or ResetCounts.
  int Count(VfsOp op, unsigned files = vfsfile::kAny) const;
  // Faults that fired since construction or ResetCounts.
  int Injected() const;
  void ResetCounts();

  // The name of the VFS the shim forwards to: open a connection with it to read the files unhindered.
  const char* BaseName() const;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_FAILING_VFS_H_
