/*
 * Puts a layer over SQLite's default VFS that counts file operations, makes chosen ones fail,
 * traces statements and can stop the clock. While a FailingVfs lives, the layer is the default
 * VFS, so connections opened without naming another go through it. An intercepted call is counted,
 * then answered with an error code or passed to the base VFS. A statement fault takes two steps:
 * the trace callback switches it on at the chosen statement, and file calls fail until the next
 * counted one. Settings and counters are shared by the whole process behind one mutex.
 */
#include "support/failing_vfs.h"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tarnbeck::testing {

namespace {

// SQLite keeps the pointer it is given as the VFS name, so the string needs static storage.
constexpr char kShimName[] = "tarnbeck-failing";

// A fault of one operation: skip matching calls pass first, then one fails, or with sticky every
// later one as well.
struct Fault {
  bool armed = false;
  bool sticky = false;
  int skip = 0;
  int rc = SQLITE_OK;
  unsigned files = vfsfile::kAny;
};

// A fault over the whole of one statement (FailingVfs::FailStatement).
struct StatementFault {
  // Set from FailStatement until a later statement is traced or the fault is cleared, so it covers
  // the wait as well as the statement itself.
  bool armed = false;
  bool active = false;  // the chosen statement is running
  int statement = 0;    // its number in the count of statements
  int rc = SQLITE_OK;
  unsigned ops = 0;
  unsigned files = vfsfile::kAny;
};

// The state of the one shim of the process. Never destroyed: connections opened through the shim may
// outlive every FailingVfs (the pool keeps them), and close through it at exit.
struct ShimState {
  // Guards the settings and counters. The base pointer and the address of vfs are also read
  // without it, which works because the first constructor settles them and they then stay the
  // same.
  std::mutex mutex;
  std::array<Fault, kVfsOpCount> faults;
  std::array<std::array<int, 4>, kVfsOpCount> counts{};  // [op][bit index of the file kind]
  // Counts failures from both sorts of fault.
  int injected = 0;
  StatementFault statement_fault;
  int statements = 0;
  std::vector<std::string> texts;
  std::function<void(int, const std::string&, sqlite3*)> observer;
  bool traced = false;            // the auto extension that traces the shim's connections is registered
  sqlite3_int64 frozen_time = 0;  // the stopped clock (Julian day in milliseconds), 0 when running
  bool installed = false;
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs vfs{};
};

ShimState& State() {
  static ShimState* state = new ShimState();
  return *state;
}

// The index must be the position of the kind's bit, because Count picks the columns by testing 1u
// << bit.
int BitIndex(unsigned kind) {
  switch (kind) {
    case vfsfile::kMainDb:
      return 0;
    case vfsfile::kWal:
      return 1;
    case vfsfile::kJournal:
      return 2;
    default:
      return 3;
  }
}

// SQLite passes one file type among the open flags. Temporary and transient databases match none
// of these tests and become kOther.
unsigned KindOfFlags(int flags) {
  if (flags & SQLITE_OPEN_MAIN_DB) return vfsfile::kMainDb;
  if (flags & SQLITE_OPEN_WAL) return vfsfile::kWal;
  if (flags &
      (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) {
    return vfsfile::kJournal;
  }
  return vfsfile::kOther;
}

// Counts the call and tells whether it is to fail (with *rc).
bool Intercept(VfsOp op, unsigned kind, int* rc) {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto o = static_cast<size_t>(op);
  // Counted before the decision, so calls that are made to fail are in the count too.
  ++s.counts[o][BitIndex(kind)];
  Fault& f = s.faults[o];
  // A call on another kind of file neither fails nor uses up skip.
  if (f.armed && (f.files & kind) != 0) {
    // With skip 2 the first two matching calls pass and lower it to 0, and the third fails. If not
    // sticky, the fault is then disarmed and the fourth passes.
    if (f.skip > 0) {
      --f.skip;
    } else {
      *rc = f.rc;
      if (!f.sticky) f.armed = false;
      ++s.injected;
      return true;
    }
  }
  // A call that the first fault let through, even one used up by its skip, can still fail here.
  const StatementFault& sf = s.statement_fault;
  if (sf.active && (sf.ops & OpBit(op)) != 0 && (sf.files & kind) != 0) {
    *rc = sf.rc;
    ++s.injected;
    return true;
  }
  return false;
}

// SQLite's statement trace on a connection of the shim: counts the statement, keeps its text and
// moves the statement fault on. Trigger programs (their text is a "--" comment) are not counted.
// Set while an observer runs on this thread: its own statements are not counted.
thread_local bool observing = false;

int TraceStatement(unsigned type, void*, void* stmt, void* text_arg) {
  // Without this test an observer that runs SQL would be called again for its own statements. The
  // flag is per thread, so statements on other threads are still counted meanwhile.
  if (type != SQLITE_TRACE_STMT || observing) return 0;
  const char* text = static_cast<const char*>(text_arg);
  if (text != nullptr && std::strncmp(text, "--", 2) == 0) return 0;
  ShimState& s = State();
  // Copied under the lock but called after its release: the observer's own SQL leads to file
  // calls, and Intercept would then wait for the same mutex for ever.
  std::function<void(int, const std::string&, sqlite3*)> observer;
  int number;
  std::string sql = text ? text : "";
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    number = ++s.statements;
    s.texts.push_back(sql);
    StatementFault& sf = s.statement_fault;
    if (sf.armed) {
      // With the fault set for statement 6, file calls fail from the trace of 6 until that of 7,
      // which clears it. Numbers run over all traced connections, so a statement on another thread
      // ends it as well.
      sf.active = number == sf.statement;
      if (number > sf.statement) sf = StatementFault{};
    }
    observer = s.observer;
  }
  if (observer) {
    observing = true;
    observer(number, sql, sqlite3_db_handle(static_cast<sqlite3_stmt*>(stmt)));
    observing = false;
  }
  return 0;
}

// Runs for every connection the process opens: those opened through the shim are traced.
int TraceShimConnections(sqlite3* db, const char**, const sqlite3_api_routines*) {
  // The VFS is recognised by its address, so connections of other VFSes stay untraced. An error
  // returned from an automatic extension would make the open itself fail, so the result is
  // SQLITE_OK either way.
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs == &State().vfs) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, TraceStatement, nullptr);
  }
  return SQLITE_OK;
}

// A file of the shim: its own header, then the base VFS's file.
struct ShimFile {
  // Must be the first member: SQLite knows the file only as a sqlite3_file pointer, and the casts
  // below rely on both having the same address.
  sqlite3_file header;
  unsigned kind;
  sqlite3_file* real;
};

// Rounded up to a multiple of 16 so that the base VFS's file structure behind it is aligned. With
// 8-byte pointers ShimFile takes 24 bytes, and (24 + 15) & ~15 gives 32.
constexpr size_t kRealOffset = (sizeof(ShimFile) + 15) & ~size_t{15};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }
unsigned Kind(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->kind; }
const sqlite3_io_methods* RealIo(sqlite3_file* file) { return Real(file)->pMethods; }

int ShimClose(sqlite3_file* file) {
  int rc = RealIo(file)->xClose(Real(file));
  // A null pMethods tells SQLite that the file is no longer open. The memory belongs to SQLite, so
  // nothing is freed here.
  file->pMethods = nullptr;
  return rc;
}

int ShimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  int rc;
  // Intercept sets rc only when it returns true. The base is then not called, so the buffer is
  // left as it was.
  if (Intercept(VfsOp::kRead, Kind(file), &rc)) return rc;
  return RealIo(file)->xRead(Real(file), buffer, amount, offset);
}

int ShimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  int rc;
  // An injected failure happens before anything is written, so the file stays unchanged and no
  // partial write is simulated.
  if (Intercept(VfsOp::kWrite, Kind(file), &rc)) return rc;
  return RealIo(file)->xWrite(Real(file), buffer, amount, offset);
}

int ShimTruncate(sqlite3_file* file, sqlite3_int64 size) {
  int rc;
  if (Intercept(VfsOp::kTruncate, Kind(file), &rc)) return rc;
  return RealIo(file)->xTruncate(Real(file), size);
}

int ShimSync(sqlite3_file* file, int flags) {
  int rc;
  if (Intercept(VfsOp::kSync, Kind(file), &rc)) return rc;
  return RealIo(file)->xSync(Real(file), flags);
}

int ShimFileSize(sqlite3_file* file, sqlite3_int64* size) { return RealIo(file)->xFileSize(Real(file), size); }
int ShimLock(sqlite3_file* file, int level) {
  int rc;
  if (Intercept(VfsOp::kLock, Kind(file), &rc)) return rc;
  return RealIo(file)->xLock(Real(file), level);
}
// Not intercepted, so an injected fault cannot keep a lock from being released.
int ShimUnlock(sqlite3_file* file, int level) { return RealIo(file)->xUnlock(Real(file), level); }
int ShimCheckReservedLock(sqlite3_file* file, int* out) { return RealIo(file)->xCheckReservedLock(Real(file), out); }
int ShimFileControl(sqlite3_file* file, int op, void* arg) {
  if (op == SQLITE_FCNTL_VFSNAME) {
    int rc = RealIo(file)->xFileControl(Real(file), op, arg);
    char** name = static_cast<char**>(arg);
    // The base's answer was allocated by SQLite; %z prints it and frees it. Over a base that
    // answers "unix" the name becomes tarnbeck-failing/unix, and with no answer only the part up
    // to the slash remains.
    char* inner = rc == SQLITE_OK ? *name : nullptr;
    *name = sqlite3_mprintf("%s/%z", kShimName, inner);
    return SQLITE_OK;
  }
  return RealIo(file)->xFileControl(Real(file), op, arg);
}
int ShimSectorSize(sqlite3_file* file) { return RealIo(file)->xSectorSize(Real(file)); }
int ShimDeviceCharacteristics(sqlite3_file* file) { return RealIo(file)->xDeviceCharacteristics(Real(file)); }
int ShimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  if (RealIo(file)->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return RealIo(file)->xShmMap(Real(file), region, size, extend, out);
}
int ShimShmLock(sqlite3_file* file, int offset, int n, int flags) {
  int rc;
  // In WAL mode locks are taken through shared memory on the main database file, so they count as
  // kLock of that file. Releases carry SQLITE_SHM_UNLOCK instead and go straight through.
  if ((flags & SQLITE_SHM_LOCK) != 0 && Intercept(VfsOp::kLock, Kind(file), &rc)) return rc;
  return RealIo(file)->xShmLock(Real(file), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* file) { RealIo(file)->xShmBarrier(Real(file)); }
int ShimShmUnmap(sqlite3_file* file, int delete_flag) { return RealIo(file)->xShmUnmap(Real(file), delete_flag); }
int ShimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  // A null page with SQLITE_OK means there is no mapping, and SQLite then reads through xRead.
  // Where a mapping is given, reads from it do not pass ShimRead and are not counted.
  if (RealIo(file)->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return RealIo(file)->xFetch(Real(file), offset, amount, out);
}
int ShimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  if (RealIo(file)->iVersion < 3) return SQLITE_OK;
  return RealIo(file)->xUnfetch(Real(file), offset, page);
}

// The entries are positional and must keep the order of the fields in sqlite3_io_methods.
const sqlite3_io_methods kShimIo = {
    3,
    ShimClose,
    ShimRead,
    ShimWrite,
    ShimTruncate,
    ShimSync,
    ShimFileSize,
    ShimLock,
    ShimUnlock,
    ShimCheckReservedLock,
    ShimFileControl,
    ShimSectorSize,
    ShimDeviceCharacteristics,
    ShimShmMap,
    ShimShmLock,
    ShimShmBarrier,
    ShimShmUnmap,
    ShimFetch,
    ShimUnfetch,
};

// The io methods of a version-1 or -2 base file must not offer what it lacks.
const sqlite3_io_methods* IoFor(const sqlite3_io_methods* real) {
  // Static because open files keep a pointer to the table they were given.
  static const sqlite3_io_methods v1 = [] {
    sqlite3_io_methods m = kShimIo;
    m.iVersion = 1;
    return m;
  }();
  static const sqlite3_io_methods v2 = [] {
    sqlite3_io_methods m = kShimIo;
    m.iVersion = 2;
    return m;
  }();
  if (real->iVersion >= 3) return &kShimIo;
  return real->iVersion == 2 ? &v2 : &v1;
}

sqlite3_vfs* Base(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int ShimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // SQLite calls xClose after a failed open if pMethods is set. Clearing it first means that an
  // injected failure leaves nothing to close.
  shim->header.pMethods = nullptr;
  shim->kind = KindOfFlags(flags);
  // The base's file lies in the same block, behind the header; szOsFile was made large enough for
  // both.
  shim->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
  int rc;
  if (Intercept(VfsOp::kOpen, shim->kind, &rc)) return rc;
  rc = Base(vfs)->xOpen(Base(vfs), name, shim->real, flags, out_flags);
  // Done whatever rc is, because a base may set its methods even when its open fails, and its file
  // must then still be closed.
  if (shim->real->pMethods != nullptr) shim->header.pMethods = IoFor(shim->real->pMethods);
  return rc;
}

int ShimDelete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  return Base(vfs)->xDelete(Base(vfs), name, sync_dir);
}
int ShimAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Base(vfs)->xAccess(Base(vfs), name, flags, out);
}
int ShimFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return Base(vfs)->xFullPathname(Base(vfs), name, size, out);
}
void* ShimDlOpen(sqlite3_vfs* vfs, const char* name) { return Base(vfs)->xDlOpen(Base(vfs), name); }
void ShimDlError(sqlite3_vfs* vfs, int size, char* out) { Base(vfs)->xDlError(Base(vfs), size, out); }
void (*ShimDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return Base(vfs)->xDlSym(Base(vfs), handle, symbol);
}
void ShimDlClose(sqlite3_vfs* vfs, void* handle) { Base(vfs)->xDlClose(Base(vfs), handle); }
int ShimRandomness(sqlite3_vfs* vfs, int size, char* out) { return Base(vfs)->xRandomness(Base(vfs), size, out); }
int ShimSleep(sqlite3_vfs* vfs, int micros) { return Base(vfs)->xSleep(Base(vfs), micros); }
sqlite3_int64 FrozenTime() {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.frozen_time;
}
int ShimCurrentTime(sqlite3_vfs* vfs, double* out) {
  // Zero means that the clock runs, so the value serves as the condition too. There are 86400000
  // milliseconds in a day: 210866760000000 becomes Julian day 2440587.5, the start of 1970.
  if (sqlite3_int64 frozen = FrozenTime()) {
    *out = static_cast<double>(frozen) / 86400000.0;
    return SQLITE_OK;
  }
  return Base(vfs)->xCurrentTime(Base(vfs), out);
}
int ShimGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return Base(vfs)->xGetLastError ? Base(vfs)->xGetLastError(Base(vfs), size, out) : 0;
}
int ShimCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  if (sqlite3_int64 frozen = FrozenTime()) {
    *out = frozen;
    return SQLITE_OK;
  }
  return Base(vfs)->xCurrentTimeInt64(Base(vfs), out);
}
int ShimSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return Base(vfs)->xSetSystemCall(Base(vfs), name, call);
}
sqlite3_syscall_ptr ShimGetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Base(vfs)->xGetSystemCall(Base(vfs), name);
}
const char* ShimNextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return Base(vfs)->xNextSystemCall(Base(vfs), name);
}

}  // namespace

FailingVfs::FailingVfs() {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A second object would reset the counters and faults that the first is using.
  if (s.installed) throw std::logic_error("one FailingVfs at a time");
  sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
  if (current == nullptr) throw std::runtime_error("SQLite has no default VFS");
  // Filled in once and kept, since connections from an earlier FailingVfs may still be using this
  // structure.
  if (s.base == nullptr) {
    s.base = current;
    sqlite3_vfs& v = s.vfs;
    // Not above the base's version, so SQLite does not call functions that the base lacks: over a
    // version 2 base the system call functions stay unused.
    v.iVersion = current->iVersion < 3 ? current->iVersion : 3;
    v.szOsFile = static_cast<int>(kRealOffset) + current->szOsFile;
    v.mxPathname = current->mxPathname;
    v.zName = kShimName;
    v.pAppData = current;
    v.xOpen = ShimOpen;
    v.xDelete = ShimDelete;
    v.xAccess = ShimAccess;
    v.xFullPathname = ShimFullPathname;
    v.xDlOpen = ShimDlOpen;
    v.xDlError = ShimDlError;
    v.xDlSym = ShimDlSym;
    v.xDlClose = ShimDlClose;
    v.xRandomness = ShimRandomness;
    v.xSleep = ShimSleep;
    v.xCurrentTime = ShimCurrentTime;
    v.xGetLastError = ShimGetLastError;
    v.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    v.xSetSystemCall = ShimSetSystemCall;
    v.xGetSystemCall = ShimGetSystemCall;
    v.xNextSystemCall = ShimNextSystemCall;
  } else if (current != s.base) {
    // The file size and pAppData were set for the first base and would be wrong for another.
    throw std::logic_error("the default VFS changed since the shim was first made");
  }
  // The registration outlives this object, so it is made once in the process.
  if (!s.traced) {
    if (sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceShimConnections)) != SQLITE_OK) {
      throw std::runtime_error("cannot trace the failing VFS's connections");
    }
    s.traced = true;
  }
  s.faults = {};
  s.counts = {};
  s.injected = 0;
  s.statement_fault = {};
  s.statements = 0;
  s.texts.clear();
  s.observer = nullptr;
  // The 1 makes the shim the default. This comes after the resets, so the first new connection
  // meets clean counters and no faults.
  if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the failing VFS");
  s.installed = true;
}

FailingVfs::~FailingVfs() {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.faults = {};
  s.statement_fault = {};
  s.observer = nullptr;
  s.frozen_time = 0;
  sqlite3_vfs_unregister(&s.vfs);
  // The base has to be made the default again explicitly; registering a VFS that is already known
  // just moves it. Connections still open on the shim go on working, now without faults.
  sqlite3_vfs_register(s.base, 1);
  s.installed = false;
}

void FailingVfs::FailAfter(VfsOp op, int skip, int rc, unsigned files, bool sticky) {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Replaces an earlier fault of the same operation. With skip 0 the next matching call fails.
  s.faults[static_cast<size_t>(op)] = Fault{true, sticky, skip, rc, files};
}

void FailingVfs::FailStatement(int n, int rc, unsigned ops, unsigned files) {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Counted from now: after 5 statements, n = 1 picks number 6, the next to run.
  s.statement_fault = StatementFault{true, false, s.statements + n, rc, ops, files};
}

// Counters, the observer and a stopped clock are left as they are.
void FailingVfs::Heal() {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.faults = {};
  s.statement_fault = {};
}

int FailingVfs::Statements() const {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.statements;
}

std::vector<std::string> FailingVfs::StatementTexts() const {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.texts;
}

void FailingVfs::OnStatement(std::function<void(int, const std::string&, sqlite3*)> observer) {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A statement being traced at this moment holds its own copy, so the former observer may still
  // be running when this returns.
  s.observer = std::move(observer);
}

int FailingVfs::Count(VfsOp op, unsigned files) const {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  int total = 0;
  for (int bit = 0; bit < 4; ++bit) {
    // Adds up the columns whose bits are set in files, so a mask of two kinds gives the sum of
    // both.
    if (files & (1u << bit)) total += s.counts[static_cast<size_t>(op)][bit];
  }
  return total;
}

int FailingVfs::Injected() const {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.injected;
}

void FailingVfs::ResetCounts() {
  ShimState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.counts = {};
  s.injected = 0;
  // With 10 statements counted and the fault set for number 12, it becomes 2 as the count returns
  // to 0, so the second statement from now is still the one chosen.
  if (s.statement_fault.armed) s.statement_fault.statement -= s.statements;  // still the same statement
  s.statements = 0;
  s.texts.clear();
}

void FailingVfs::FreezeClock() {
  ShimState& s = State();
  sqlite3_int64 now = 0;
  // Asks the base and not the shim, which would return the time already stopped. Calling this
  // again therefore moves the stopped clock to the present; only the destructor starts it again.
  s.base->xCurrentTimeInt64(s.base, &now);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.frozen_time = now;
}

const char* FailingVfs::BaseName() const { return State().base->zName; }

}  // namespace tarnbeck::testing
