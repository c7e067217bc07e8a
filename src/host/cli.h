// The command-line host: `tarnbeck --version`, `tarnbeck run SCRIPT.json`, `tarnbeck db init PATH`,
// and the subcommands other files of this folder register (the web host's `serve`).
//
// A subcommand lives in its own file and registers itself with a static CommandRegistration:
//
//   CommandAction SetupServe(CLI::App& command) {
//     auto port = std::make_shared<int>(8080);
//     command.add_option("--port", *port, "port on localhost");
//     return [port](CommandStreams& io) { return Serve(*port, io); };
//   }
//   const CommandRegistration kServe("serve", "serve the demo membership site", &SetupServe);
#ifndef TARNBECK_HOST_CLI_H_
#define TARNBECK_HOST_CLI_H_

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace tarnbeck::host {

// Exit codes of the commands.
inline constexpr int kExitOk = 0;
// The command ran and failed (a database that could not be created, ...).
inline constexpr int kExitFailure = 1;
// The command line or the input could not be used (unknown option, a page script that is not a JSON
// array, a file that cannot be opened).
inline constexpr int kExitUsage = 2;

// Parses the command line and runs the command; the process exit code.
int RunCli(int argc, char** argv);
// The same with the arguments after the program name and the streams to use.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

struct CommandStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// What a chosen subcommand runs; returns the exit code.
using CommandAction = std::function<int(CommandStreams& io)>;
// Declares a subcommand's options and subcommands on `command`, and returns its action. The action
// keeps what the options write into alive (shared state captured by the returned function).
using CommandSetup = CommandAction (*)(CLI::App& command);

struct CommandRegistration {
  CommandRegistration(std::string name, std::string description, CommandSetup setup);
};

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_CLI_H_
