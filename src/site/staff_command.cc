// tarnbeck staff add NAME --db PATH      (the password from standard input: one line, or asked twice
// tarnbeck staff passwd NAME --db PATH    without echo on a terminal)
// tarnbeck staff remove NAME --db PATH
// tarnbeck staff list --db PATH
// (--db takes a connection string as serve does.)
//
// A password is never an argument: the command line is visible to every user of the machine and kept
// in shell histories.
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "frame/general_sql.h"
#include "host/cli.h"
#include "host/db_command.h"
#include "site/host_cache.h"
#include "site/request_context.h"
#include "site/rows.h"
#include "site/site.h"
#include "site/staff_accounts.h"
#include "site/staff_password.h"

namespace tarnbeck::site {
namespace {

// One object serves all four subcommands: SetupStaff binds every --db and NAME option to these two
// fields, which works because one run takes exactly one subcommand. For list, which has no NAME,
// `name` stays empty.
struct StaffOptions {
  std::string db;
  std::string name;
};

// One line of `io.in`; on a terminal, read without echo.
bool ReadLine(host::CommandStreams& io, std::string& line, bool terminal) {
  termios saved{};
  if (terminal) {
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo bit is cleared, so the terminal still edits lines itself and Backspace works
    // while the password is typed unseen.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also throws away input typed but not yet read, so keys struck before the prompt do
    // not become part of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(io.in, line));
  if (terminal) {
    // The saved settings go back before the result is looked at, so a failed read leaves echo on
    // too. The line break is written because the user's own Enter was not shown.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    io.err << '\n';
  }
  // getline takes off only the '\n'; a line piped in with CRLF endings would otherwise keep '\r'
  // as the password's last character.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // False only when the input ended before any character; a last line without a line break still
  // counts as read.
  return read;
}

// The new password's hash line, or "" after telling why there is none.
std::string ReadNewPassword(host::CommandStreams& io) {
  // The terminal calls act on descriptor 0, so they apply only when `io.in` is std::cin itself;
  // any other stream is read plainly, without prompts.
  const bool terminal = &io.in == &std::cin && isatty(STDIN_FILENO);
  std::string password;
  if (terminal) io.err << "New password: " << std::flush;
  if (!ReadLine(io, password, terminal) || password.empty()) {
    io.err << "tarnbeck staff: an empty password cannot be used\n";
    return {};
  }
  if (password.size() < 8) {
    io.err << "tarnbeck staff: a password has at least 8 characters\n";
    return {};
  }
  // Asked again only where the typing could not be seen; a piped password is taken from its single
  // line.
  if (terminal) {
    std::string again;
    io.err << "The same again: " << std::flush;
    if (!ReadLine(io, again, terminal) || again != password) {
      io.err << "tarnbeck staff: the two passwords differ\n";
      return {};
    }
  }
  // The slow hashing happens here, before AddStaffAccount or SetStaffPassword takes the write
  // lock.
  return HashStaffPassword(password);
}

int RunStaff(const std::string& action, const StaffOptions& options, host::CommandStreams& io) {
  if (options.db.empty()) {
    io.err << "tarnbeck staff: --db PATH is required\n";
    return host::kExitUsage;
  }
  std::u16string connection_string;
  std::optional<std::string> file;
  try {
    connection_string = DatabaseConnectionString(options.db);
    file = DatabaseFileOf(connection_string);
  } catch (const std::invalid_argument& failure) {
    io.err << "tarnbeck staff: " << host::MaskPasswords(failure.what()) << '\n';
    return host::kExitUsage;
  }
  std::error_code error;
  // Skipped when the connection string names no file. With the error_code overload a path that
  // cannot be examined counts as no file instead of throwing, which matters because this line
  // stands outside both try blocks.
  if (file && !std::filesystem::is_regular_file(*file, error)) {
    io.err << "tarnbeck staff: no database file at " << host::MaskPasswords(*file) << '\n';
    return host::kExitUsage;
  }
  // Checked first because StaffAccountExists answers false for a malformed name, and passwd would
  // then report a missing account.
  if (action != "list" && !ValidStaffName(options.name)) {
    io.err << "tarnbeck staff: a staff name is 1 to 50 letters, digits, '.', '_' or '-'\n";
    return host::kExitUsage;
  }
  try {
    // The staff account functions run on the thread's connection string, so this comes before the
    // first of them.
    EnterRequestContext(connection_string, 1, "127.0.0.1", HostCache::Dictionaries{});
    EnsureStaffTables();
    if (action == "list") {
      // QueryRows has no fallback for a missing table, so list relies on EnsureStaffTables having
      // run.
      for (const Row& row : QueryRows(u"SELECT user_name, added FROM site_staff ORDER BY user_name")) {
        io.out << row.Text(u"user_name") << '\t' << row.Text(u"added") << '\n';
      }
      return host::kExitOk;
    }
    if (action == "remove") {
      if (!RemoveStaffAccount(options.name)) {
        io.err << "tarnbeck staff: there is no staff account " << options.name << '\n';
        return host::kExitFailure;
      }
      io.out << "removed the staff account " << options.name << '\n';
      return host::kExitOk;
    }
    // This check and the next only spare the user typing a password in vain. The account may still
    // come or go meanwhile, so the writers look again under the lock.
    if (action == "passwd" && !StaffAccountExists(options.name)) {
      io.err << "tarnbeck staff: there is no staff account " << options.name << '\n';
      return host::kExitFailure;
    }
    if (action == "add" && StaffAccountExists(options.name)) {
      io.err << "tarnbeck staff: there is already a staff account " << options.name << '\n';
      return host::kExitFailure;
    }
    std::string hash = ReadNewPassword(io);
    if (hash.empty()) return host::kExitUsage;
    if (action == "add") {
      AddStaffAccount(options.name, hash);
      io.out << "added the staff account " << options.name << '\n';
    } else if (!SetStaffPassword(options.name, hash)) {
      io.err << "tarnbeck staff: there is no staff account " << options.name << '\n';
      return host::kExitFailure;
    } else {
      io.out << "changed the password of " << options.name << '\n';
    }
    return host::kExitOk;
  } catch (const std::invalid_argument& failure) {
    // AddStaffAccount ends here when the name was taken after the check above.
    io.err << "tarnbeck staff: " << host::MaskPasswords(failure.what()) << '\n';
    return host::kExitFailure;
  } catch (const std::exception& failure) {
    io.err << "tarnbeck staff: " << host::MaskPasswords(failure.what()) << '\n';
    return host::kExitFailure;
  }
}

host::CommandAction SetupStaff(CLI::App& command) {
  command.require_subcommand(1);
  // Shared, since the options are filled in at parsing, after SetupStaff has returned; the
  // returned action keeps its own reference.
  auto options = std::make_shared<StaffOptions>();
  struct Action {
    const char* name;
    const char* description;
  };
  static constexpr Action kActions[] = {
      {"add", "add a staff account; its password is read from standard input"},
      {"passwd", "set a staff account's password, read from standard input"},
      {"remove", "remove a staff account"},
      {"list", "list the staff accounts"},
  };
  std::vector<std::pair<std::string, CLI::App*>> actions;
  for (const Action& action : kActions) {
    CLI::App* sub = command.add_subcommand(action.name, action.description);
    if (std::string_view(action.name) != "list") {
      sub->add_option("NAME", options->name, "the staff member's user name")->required();
    }
    sub->add_option("--db", options->db, "the membership database: an embedded database file or a connection string")
        ->required();
    actions.emplace_back(action.name, sub);
  }
  return [options, actions](host::CommandStreams& io) {
    for (const auto& [name, sub] : actions) {
      if (sub->parsed()) return RunStaff(name, *options, io);
    }
    return host::kExitUsage;
  };
}

// Constructed at program start; SetupStaff is local to this namespace and is reached only through
// the pointer given here.
const host::CommandRegistration kStaff("staff", "manage the site's staff accounts", &SetupStaff);

}  // namespace
}  // namespace tarnbeck::site
