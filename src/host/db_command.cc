/*
 * Runs init, check, backup and restore on a membership database and turns the result into printed
 * lines and an exit code of 0 or 1. Init and check first ask whether the argument is a server
 * connection string and handle that separately; otherwise DatabaseFile reduces the argument to a
 * file path. The data functions do the work, and the Error exceptions they throw are caught here
 * and printed through Message, which masks passwords. A ProgressLine may share the stream with the
 * errors, so it is stopped before a result or an error is printed.
 */
#include "host/db_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "data/connection_string.h"
#include "data/database_backup.h"
#include "data/database_check.h"
#include "data/database_init.h"
#include "data/pool.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {

namespace {

constexpr int32_t kFileNotFound = 53;
constexpr int32_t kFileAlreadyExists = 58;
constexpr int32_t kPathFileAccess = 75;
constexpr int32_t kPathNotFound = 76;

// A copy of more pages than this (16 MiB of 4 KiB pages) shows its progress.
constexpr int64_t kLargeCopyPages = 4096;

// The number goes into the text only; the exit code is 1 whatever the number, matching
// kExitFailure in cli.h.
int Failed(std::ostream& err, const char* command, const std::string& message, int32_t number) {
  err << "tarnbeck db " << command << ": " << message << " (error " << number << ")\n";
  return 1;
}

// The message of a library error, its number kept by the caller.
std::string Message(const Error& error) { return MaskPasswords(ToUtf8(error.description())); }

// The file `argument` names: itself, or the Data Source of an embedded connection string. False with
// `problem` set when it is a connection string that names no embedded file.
bool DatabaseFile(const std::string& argument, std::string& path, std::string& problem) {
  // Set before any parsing, so that both returns for a plain file name already have their answer.
  // `/srv/a=b.db` holds an '=' and is tried as a connection string; if the parser throws, it is
  // used as a file name.
  path = argument;
  if (argument.find('=') == std::string::npos) return true;
  data::ConnectionString parsed;
  try {
    parsed = data::ConnectionString::Parse(FromUtf8(argument));
  } catch (const Error&) {
    return true;  // not a connection string: a file name holding '='
  }
  if (parsed.provider() != data::ProviderKind::kSqlite) {
    problem = MaskPasswords(argument) +
              " names a database server; backup and restore work on embedded database files (give a path, or "
              "Provider=SQLite;Data Source=PATH); a server's database is copied with its own tools (PostgreSQL: "
              "pg_dump and pg_restore, or pg_basebackup, docs/deploy.md)";
    return false;
  }
  const std::optional<std::u16string> source = parsed.Get(u"Data Source");
  if (!source || source->empty()) {
    problem = MaskPasswords(argument) + " names no Data Source (add Data Source=PATH)";
    return false;
  }
  path = ToUtf8(*source);
  return true;
}

// Whether `argument` is a connection string of a database server (Driver= or DSN=).
bool IsServerString(const std::string& argument) {
  if (argument.find('=') == std::string::npos) return false;
  // Text that does not parse is not taken for a server; DatabaseFile then treats it as a file
  // name.
  try {
    return data::ConnectionString::Parse(FromUtf8(argument)).provider() == data::ProviderKind::kOdbc;
  } catch (const Error&) {
    return false;
  }
}

// `data/m.db` gives `data`, `m.db` gives `.`, and `/m.db` gives `/`, where cutting at the slash
// would leave an empty name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file at `path` cannot be made, with what to do; "" when nothing stands in the way that a
// look at the folder shows. Sets `number` to the platform's error number for it.
std::string CannotCreate(const std::string& path, int32_t& number) {
  const std::string folder = FolderOf(path);
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) {
    number = errno == ENOENT ? kPathNotFound : kPathFileAccess;
    if (errno == ENOENT) {
      return "the folder " + folder + " does not exist (create it, or name a file in a folder that exists)";
    }
    return "the folder " + folder + " cannot be read (" + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(info.st_mode)) {
    number = kPathNotFound;
    return folder + " is not a folder";
  }
  // Making a file in a folder needs both write and search permission there. AT_EACCESS tests the
  // effective user, the one that file creation is judged by, where the default would test the real
  // user.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    number = kPathFileAccess;
    return "the folder " + folder + " cannot be written (" + std::strerror(errno) + "; choose a folder you can write)";
  }
  return {};
}

// Why an existing database at `path` cannot be read, with what to do, from a look at the path.
std::string CannotRead(const std::string& path) {
  struct stat info;
  // Called after a check has already failed, to explain it: the specific causes come first, and
  // the last return covers what a look at the path cannot tell apart.
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return "there is no such file (give the path of an existing database, made by `tarnbeck db init`)";
    }
    return std::string(std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return "it is a folder, not a database file";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (info.st_size == 0) return "the file is empty (make a database with `tarnbeck db init`)";
  return "it is not a membership database, or it cannot be opened";
}

// A line of progress on a terminal: pages of a copy, or the seconds so far. Silent unless `err` is the
// process's standard error on a terminal; the line is cleared when it ends.
class ProgressLine {
 public:
  // Comparing the address with std::cerr keeps the control codes out of any other stream a caller
  // passes, even when the process has a terminal.
  ProgressLine(std::ostream& err, std::string title)
      : err_(err), shown_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1), title_(std::move(title)) {}
  // Destroying a std::thread that is still joinable would terminate the process, so the clock is
  // joined here at the latest, also when an exception unwinds the caller.
  ~ProgressLine() { Stop(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Pages copied of `total`; shown for a large copy only.
  void Pages(int64_t copied, int64_t total) {
    // Recorded before the display test, because backup and restore print pages() in their closing
    // line even when no progress was shown.
    pages_ = total;
    if (!shown_ || total <= kLargeCopyPages) return;
    // Whole percent, rounded down: 1000 of 8192 pages gives 12.
    const int64_t percent = total > 0 ? copied * 100 / total : 100;
    // The check of the whole file follows the last page.
    Write(title_ + ": " + std::to_string(percent) + "% (" + std::to_string(copied) + " of " + std::to_string(total) +
          " pages)" + (copied == total ? ", checking" : ""));
  }

  // The seconds so far, each second from the first, until Stop().
  void StartClock() {
    if (!shown_) return;
    // The thread works on this object's members, so the object must outlive it; Stop() ensures
    // that by joining.
    clock_ = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      std::unique_lock<std::mutex> lock(mutex_);
      // Each deadline is counted from `start`, so the time spent writing does not add up as drift.
      // The wait gives false at a deadline, which prints a tick, and true once stop_ is set, which
      // ends the loop; work shorter than a second shows nothing.
      for (int seconds = 1; !cv_.wait_until(lock, start + std::chrono::seconds(seconds), [this] { return stop_; });
           ++seconds) {
        Write(title_ + ": " + std::to_string(seconds) + " s");
      }
    });
  }

  // Can be called again, as happens when the destructor follows an explicit call: by then there is
  // no thread to join and written_ is false, so nothing more is printed.
  void Stop() {
    {
      // stop_ changes under the mutex so that the clock thread cannot test it, miss the
      // notification and sleep on until its next deadline.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (clock_.joinable()) clock_.join();
    // The clock thread has been joined by now, so written_ can be read without the lock.
    if (written_) err_ << "\r\033[K" << std::flush;
    written_ = false;
  }

  int64_t pages() const { return pages_; }

 private:
  void Write(const std::string& line) {
    // Returns to the start of the line and erases to its end, so that a shorter line leaves no
    // tail of a longer one. Write takes no lock itself: the clock thread already holds mutex_ when
    // it calls.
    err_ << "\r\033[K" << line << std::flush;
    written_ = true;
  }

  std::ostream& err_;
  const bool shown_;
  const std::string title_;
  int64_t pages_ = 0;
  bool written_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread clock_;
};

}  // namespace

// Walks the text one pair at a time and copies all but the masked values.
// `Server=db;Pwd={a;b};Port=1` becomes `Server=db;Pwd=****;Port=1`: the braces keep the inner ';'
// from ending the value.
std::string MaskPasswords(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // One "key=value" pair; a value may be quoted with "..." or {...} and then holds ';'.
    const size_t equals = text.find('=', i);
    const size_t semicolon = text.find(';', i);
    // No '=' before the next ';' means this piece is not a pair, and it is copied together with
    // its ';'. The ';' after a value is consumed here too, as a piece of its own, so the loop
    // moves on.
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
      const size_t end = semicolon == std::string::npos ? text.size() : semicolon + 1;
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    std::string key;
    // Blanks are dropped and letters lowered for the comparison, so `PWD =` matches pwd; the
    // output keeps the key as it was written.
    for (size_t k = i; k < equals; ++k) {
      if (!std::isspace(static_cast<unsigned char>(text[k]))) key += static_cast<char>(std::tolower(text[k]));
    }
    size_t value = equals + 1;
    while (value < text.size() && text[value] == ' ') ++value;
    size_t end = value;
    if (end < text.size() && (text[end] == '"' || text[end] == '{')) {
      const char close = text[end] == '"' ? '"' : '}';
      // A quote that is never closed makes the rest of the text the value, so for a password key
      // all of it is masked.
      const size_t closing = text.find(close, end + 1);
      end = closing == std::string::npos ? text.size() : closing + 1;
    }
    // Text between the closing quote and the next ';' still counts as the value. When there is no
    // ';', find gives npos and min turns that into the end of the text.
    end = std::min(text.find(';', end), text.size());
    out.append(text, i, equals + 1 - i);
    if (key == "pwd" || key == "password") {
      out += "****";
    } else {
      // Copies from just after the '=', not from `value`, so the spaces skipped above are kept.
      out.append(text, equals + 1, end - equals - 1);
    }
    i = end;
  }
  return out;
}

int RunDbInit(const std::string& argument, bool demo, bool force, std::ostream& out, std::ostream& err) {
  std::string path, problem;
  if (argument.empty()) return Failed(err, "init", "a database path is required", kPathNotFound);
  // Asked before DatabaseFile, which refuses server strings.
  if (IsServerString(argument)) {
    const std::string shown = MaskPasswords(argument);
    try {
      // The scope ends with the try block, so the clock is joined and the line cleared before the
      // catch or the success message prints.
      ProgressLine progress(err, "creating the tables in " + shown);
      progress.StartClock();
      data::CreateServerDatabase(FromUtf8(argument), demo, force);
    } catch (const Error& e) {
      return Failed(err, "init", "cannot create the tables in " + shown + ": " + Message(e), e.number());
    }
    out << "created the membership tables in " << shown << (demo ? " (with the demo association)" : "") << "\n";
    return 0;
  }
  if (!DatabaseFile(argument, path, problem)) return Failed(err, "init", problem, kPathNotFound);
  int32_t number = 0;
  // Looking at the folder first gives a cause and a remedy in place of the engine's error.
  // Creation can still fail afterwards, and the catch below reports that.
  if (const std::string why = CannotCreate(path, number); !why.empty()) {
    return Failed(err, "init", "cannot create " + path + ": " + why, number);
  }
  struct stat info;
  // Any entry at the path counts as existing, a folder included.
  if (!force && ::stat(path.c_str(), &info) == 0) {
    return Failed(err, "init", "cannot create " + path + ": the file already exists (use --force to replace it)",
                  kFileAlreadyExists);
  }
  try {
    ProgressLine progress(err, "creating " + path);
    // Without the demo data no clock is started and the progress line stays blank.
    if (demo) progress.StartClock();
    data::CreateSqliteDatabase(path, demo, force);
    data::ClearSessionPool();  // no pooled connection may outlive a replaced file
  } catch (const Error& e) {
    return Failed(err, "init", "cannot create " + path + ": " + Message(e), e.number());
  }
  out << "created " << path << (demo ? " (with the demo association)" : "") << "\n";
  return 0;
}

int RunDbCheck(const std::string& argument, std::ostream& out, std::ostream& err) {
  std::string path, problem;
  if (argument.empty()) return Failed(err, "check", "a database path is required", kFileNotFound);
  if (IsServerString(argument)) {
    const std::string shown = MaskPasswords(argument);
    std::vector<std::string> missing;
    try {
      missing = data::CheckServerDatabase(FromUtf8(argument));
    } catch (const Error& e) {
      return Failed(err, "check", "cannot check " + shown + ": " + Message(e), e.number());
    }
    // For a server an empty list means sound, while the file check further down answers with a
    // single "ok" entry.
    if (missing.empty()) {
      out << shown << ": ok\n";
      return 0;
    }
    // Findings go to `out` and the count with its advice to `err`, so redirected output holds the
    // findings alone.
    for (const std::string& finding : missing) out << finding << "\n";
    err << "tarnbeck db check: " << shown << ": " << missing.size() << (missing.size() == 1 ? " problem" : " problems")
        << " found (make what is missing from db/postgresql/, or restore the database from a backup)\n";
    return 1;
  }
  if (!DatabaseFile(argument, path, problem)) return Failed(err, "check", problem, kFileNotFound);
  std::vector<std::string> findings;
  try {
    ProgressLine progress(err, "checking " + path);
    progress.StartClock();
    findings = data::CheckSqliteDatabase(path);
  } catch (const Error& e) {
    err << "tarnbeck db check: cannot check " << path << ": " << CannotRead(path) << " (error " << e.number() << ": "
        << Message(e) << ")\n";
    return 1;
  }
  if (findings.size() == 1 && findings.front() == "ok") {
    out << path << ": ok\n";
    return 0;
  }
  for (const std::string& finding : findings) out << finding << "\n";
  err << "tarnbeck db check: " << path << ": " << findings.size() << (findings.size() == 1 ? " problem" : " problems")
      << " found (restore it from a backup with `tarnbeck db restore`)\n";
  return 1;
}

int RunDbBackup(const std::string& source_argument, const std::string& destination, bool force, std::ostream& out,
                std::ostream& err) {
  std::string source, problem;
  if (source_argument.empty() || destination.empty()) {
    return Failed(err, "backup", "a database and a file for the copy are required", kFileNotFound);
  }
  // The source may be an embedded connection string; `destination` is passed on as given.
  if (!DatabaseFile(source_argument, source, problem)) return Failed(err, "backup", problem, kFileNotFound);
  // Declared outside the try block because pages() is needed after it, so both ways out must call
  // Stop() themselves before they print.
  ProgressLine progress(err, "backing up " + source);
  try {
    data::BackupSqliteDatabase(source, destination, force,
                               [&progress](int64_t copied, int64_t total) { progress.Pages(copied, total); });
  } catch (const Error& e) {
    progress.Stop();
    return Failed(err, "backup", Message(e), e.number());
  }
  progress.Stop();
  out << "backed up " << source << " to " << destination << " (" << progress.pages() << " pages, checked)\n";
  return 0;
}

int RunDbRestore(const std::string& backup, const std::string& target_argument, std::ostream& out, std::ostream& err) {
  std::string target, problem;
  if (backup.empty() || target_argument.empty()) {
    return Failed(err, "restore", "a backup and the database to restore into are required", kFileNotFound);
  }
  // Here the target may be a connection string, and `backup` is passed on as given.
  if (!DatabaseFile(target_argument, target, problem)) return Failed(err, "restore", problem, kFileNotFound);
  ProgressLine progress(err, "restoring " + target);
  try {
    data::RestoreSqliteDatabase(backup, target,
                                [&progress](int64_t copied, int64_t total) { progress.Pages(copied, total); });
  } catch (const Error& e) {
    // Failed writes to the same stream, so without this its message would land behind the
    // percentage on the progress line.
    progress.Stop();
    return Failed(err, "restore", Message(e), e.number());
  }
  progress.Stop();
  // pages() is the last total the copy reported, or 0 if it reported none.
  out << "restored " << target << " from " << backup << " (" << progress.pages() << " pages, checked)\n";
  return 0;
}

}  // namespace tarnbeck::host
