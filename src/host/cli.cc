/*
 * Turns command-line arguments into the exit code of one command. Static CommandRegistration
 * objects add Command records to a single list during static initialisation; RunCli copies that
 * list, sorts it by name and lets each setup declare its options on a CLI11 subcommand and hand
 * back an action. Parsing fills the shared option values that the actions captured, and the action
 * of the parsed command then runs on the given streams. Usage errors end in kExitUsage, and a
 * std::exception leaving an action ends in kExitFailure.
 */
#include "host/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "data/pool.h"
#include "host/db_command.h"
#include "host/page_script.h"

#ifndef TARNBECK_VERSION
#error "TARNBECK_VERSION must be defined by the build (the CMake project version)"
#endif

namespace tarnbeck::host {
namespace {

struct Command {
  std::string name;
  std::string description;
  CommandSetup setup;
};

// The list lives inside the function so that it is built on first use: registrations in other
// files may be constructed before the statics of this one, and the order between files is not
// fixed.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// ---------------------------------------------------------------------------------------------------
// tarnbeck run [--strict] SCRIPT

int RunScript(const std::string& path, bool strict, CommandStreams& io) {
  PageScriptOutcome outcome;
  std::string shown = path;
  if (path == "-") {
    // Only the messages use `shown`, so that a script read from `-` is not reported under that
    // name.
    shown = "standard input";
    outcome = RunPageScript(io.in, io.out);
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      io.err << "tarnbeck run: cannot open " << path << ": " << std::strerror(errno) << '\n';
      return kExitUsage;
    }
    outcome = RunPageScript(file, io.out);
  }
  // `read` separates a script that could not be used, which gives exit code 2 even without strict,
  // from one that ran and had failing steps.
  if (!outcome.read) {
    io.err << "tarnbeck run: " << shown << ": " << outcome.message << '\n';
    return kExitUsage;
  }
  // The script was read: what its steps did is in its output, and in the exit code only when strict.
  if (strict && outcome.failed > 0) {
    // With 2 failures among 5 steps, strict prints "2 of 5 steps ended with an error" and returns
    // 1; without strict the same run returns 0.
    io.err << "tarnbeck run: " << shown << ": " << outcome.failed << " of " << outcome.steps
           << (outcome.steps == 1 ? " step" : " steps") << " ended with an error\n";
    return kExitFailure;
  }
  return kExitOk;
}

// The option values live on the heap because this function returns before the arguments are
// parsed. CLI11 writes through the references to *path and *strict, and the returned lambda shares
// ownership, so both still exist when the action reads them.
CommandAction SetupRun(CLI::App& command) {
  auto path = std::make_shared<std::string>();
  auto strict = std::make_shared<bool>(false);
  command.add_flag("--strict", *strict, "exit with 1 when a step ended with an error");
  command.add_option("SCRIPT", *path, "the page script (a JSON array of steps), or - for standard input")->required();
  return [path, strict](CommandStreams& io) { return RunScript(*path, *strict, io); };
}

// Constructing this object is what puts `run` in the list; its value is not read.
const CommandRegistration kRun("run", "run a page script, printing one JSON line per step", &SetupRun);

// ---------------------------------------------------------------------------------------------------
// tarnbeck db init PATH|CONNECTION [--demo] [--force]
// tarnbeck db check PATH|CONNECTION
// tarnbeck db backup SOURCE DEST [--force], tarnbeck db restore BACKUP TARGET

struct DbOptions {
  // One record serves all four subcommands: `path`, `demo` and `force` belong to init and
  // `check_path` to check. Backup and restore can share `from` and `to` because
  // require_subcommand(1) admits just one subcommand per command line.
  std::string path;
  bool demo = false;
  bool force = false;
  std::string check_path;
  std::string from, to;  // db backup SOURCE DEST, db restore BACKUP TARGET
  // The --force of backup, kept apart from init's `force`.
  bool replace = false;
};

CommandAction SetupDb(CLI::App& command) {
  command.require_subcommand(1);
  auto options = std::make_shared<DbOptions>();
  CLI::App* init = command.add_subcommand(
      "init", "create a new embedded database with the schema, or the tables in a PostgreSQL database");
  init->add_option("PATH", options->path, "the database file to create, or a PostgreSQL connection string")
      ->required();
  init->add_flag("--demo", options->demo, "also load the demo association");
  init->add_flag("--force", options->force, "replace the file, or drop and re-create the tables, if they exist");
  CLI::App* check =
      command.add_subcommand("check",
                             "run the integrity check of an embedded database with the library's collation, or "
                             "list what a PostgreSQL database lacks");
  check->add_option("PATH", options->check_path, "the database file to check, or a PostgreSQL connection string")
      ->required();
  CLI::App* backup = command.add_subcommand("backup", "copy a database that may be in use, through the engine");
  backup->add_option("SOURCE", options->from, "the database to copy")->required();
  backup->add_option("DEST", options->to, "the new file for the copy")->required();
  backup->add_flag("--force", options->replace, "replace DEST if it exists (never a database in use: restore into it)");
  CLI::App* restore = command.add_subcommand("restore", "write a backup into a database that may be in use");
  restore->add_option("BACKUP", options->from, "the backup to restore")->required();
  restore->add_option("TARGET", options->to, "the database to restore into")->required();
  // The captured App pointers belong to the CLI::App in RunCli, so this action must run while that
  // object exists, as it does there.
  return [options, init, check, backup, restore](CommandStreams& io) {
    if (backup->parsed()) return RunDbBackup(options->from, options->to, options->replace, io.out, io.err);
    if (restore->parsed()) return RunDbRestore(options->from, options->to, io.out, io.err);
    if (init->parsed()) {
      return RunDbInit(options->path, options->demo, options->force, io.out, io.err);
    }
    if (check->parsed()) {
      return RunDbCheck(options->check_path, io.out, io.err);
    }
    return kExitUsage;
  };
}

const CommandRegistration kDb("db", "manage the membership database", &SetupDb);

// The command line as far as it was read: the deepest command given ("tarnbeck db") and the first
// argument it did not take, empty when it took them all.
struct Unread {
  std::string command;
  std::string argument;
  const CLI::App* app = nullptr;
};

// Walks down the parsed subcommands until a level has leftover arguments or has no parsed
// subcommand below it. For `tarnbeck db frob`, with the leftover held by db, the result is command
// "tarnbeck db" and argument "frob".
Unread FirstUnread(const CLI::App& app, std::string command) {
  std::vector<std::string> rest = app.remaining();
  if (rest.empty()) {
    for (const CLI::App* sub : app.get_subcommands()) {
      return FirstUnread(*sub, command + " " + sub->get_name());
    }
  }
  return Unread{std::move(command), rest.empty() ? std::string() : rest.front(), &app};
}

std::string CommandNames(const CLI::App& app) {
  std::string names;
  // The empty filter lists all declared subcommands; without an argument get_subcommands would
  // give just the parsed ones, which is what FirstUnread needs.
  for (const CLI::App* sub : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  return names;
}

// The usage error for an argument no command knows, naming it (and, for a command, the ones there
// are), and for a missing command, naming those there are: the parser's "A subcommand is required"
// says neither.
bool ReportUnread(const CLI::App& app, const CLI::ParseError& error, std::ostream& err) {
  const Unread unread = FirstUnread(app, "tarnbeck");
  const std::string names = CommandNames(*unread.app);
  if (unread.argument.empty()) {
    // With no leftover argument, only a missing command is reported here. A missing SCRIPT after
    // `tarnbeck run` is also a RequiredError, but run has no subcommands to name, so the parser's
    // own message is used.
    if (error.get_name() != "RequiredError" || names.empty()) {
      return false;
    }
    err << unread.command << ": a command is required (the commands are " << names << ")\n";
  } else if (unread.argument.front() == '-') {
    err << unread.command << ": unknown option " << unread.argument << '\n';
  } else {
    if (names.empty()) {
      err << unread.command << ": unexpected argument " << unread.argument << '\n';
    } else {
      err << unread.command << ": unknown command " << unread.argument << " (the commands are " << names << ")\n";
    }
  }
  err << "Run with --help for more information.\n";
  return true;
}

}  // namespace

// Runs while statics are being constructed, so it just stores the setup; each RunCli call later
// runs the setup against its own App.
CommandRegistration::CommandRegistration(std::string name, std::string description, CommandSetup setup) {
  Commands().push_back(Command{std::move(name), std::move(description), setup});
}

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  CLI::App app("The tarnbeck command-line host.", "tarnbeck");
  app.set_version_flag("--version", std::string("tarnbeck ") + TARNBECK_VERSION, "print the version and exit");
  app.require_subcommand(1);

  // Sorting a copy gives help and error messages a stable order, whatever order the registrations
  // ran in.
  std::vector<Command> commands = Commands();
  std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  std::vector<std::pair<CLI::App*, CommandAction>> actions;
  for (const Command& command : commands) {
    CLI::App* sub = app.add_subcommand(command.name, command.description);
    // Setup runs for every registered command, chosen or not, so a setup must do no more than
    // declare options and build its action.
    actions.emplace_back(sub, command.setup(*sub));
  }

  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // Help and version requests also arrive as a ParseError, with exit code 0; they skip
    // ReportUnread and are printed on `out` by app.exit.
    if (error.get_exit_code() != 0 && ReportUnread(app, error, err)) {
      return kExitUsage;
    }
    int code = app.exit(error, out, err);
    // CLI11 has its own range of error codes; they are folded into kExitUsage so that callers see
    // just the codes of cli.h.
    return code == 0 ? kExitOk : kExitUsage;
  }

  CommandStreams io{in, out, err};
  for (auto& [sub, action] : actions) {
    if (!sub->parsed()) {
      continue;
    }
    try {
      return action(io);
    } catch (const std::exception& exception) {
      err << "tarnbeck " << sub->get_name() << ": " << exception.what() << '\n';
      return kExitFailure;
    }
  }
  return kExitUsage;
}

int RunCli(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  // The code is held until the session pool has been shut down, which therefore happens after
  // usage errors and failed commands too.
  const int code = RunCli(args, std::cin, std::cout, std::cerr);
  data::ShutdownSessionPool();  // a clean end: each database file alone holds every committed write
  return code;
}

}  // namespace tarnbeck::host
