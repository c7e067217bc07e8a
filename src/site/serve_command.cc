// tarnbeck serve --db PATH [--host 127.0.0.1] [--port 8080] [--threads N] [--text-id N]
// tarnbeck serve --hash-password   (reads a password from standard input, prints its hash line)
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "host/cli.h"
#include "site/site.h"
#include "site/staff_password.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// Filled in by the command-line parser, then completed by Serve with the password and the default
// template.
struct ServeOptions {
  SiteOptions site;
  bool hash_password = false;
};

// A signal handler receives only the signal number, so the site it must stop is kept here. Null
// except around Run.
Site* running_site = nullptr;

void StopOnSignal(int) {
  if (running_site != nullptr) running_site->Stop();
}

// Runs one of two modes and returns the exit code: usage errors for input the user must correct,
// failure for the rest.
int Serve(ServeOptions& options, host::CommandStreams& io) {
  // Every page allocates through SQLite; its memory statistics take one process-wide lock per
  // allocation, which the site's threads would queue on. The call fails harmlessly once SQLite is
  // in use, which it is not yet in this process.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // Handled before the --db check, so hashing a password needs no database.
  if (options.hash_password) {
    std::string password;
    std::getline(io.in, password);
    if (password.empty()) {
      io.err << "tarnbeck serve: an empty password cannot be used\n";
      return host::kExitUsage;
    }
    io.out << HashStaffPassword(password) << '\n';
    return host::kExitOk;
  }
  if (options.site.db_path.empty()) {
    io.err << "tarnbeck serve: --db PATH is required\n";
    return host::kExitUsage;
  }
  // A missing or empty setting leaves the password unset, and Site then accepts loopback addresses
  // alone. A setting that does not parse stops the start, so a mistyped hash cannot leave the site
  // running without a password.
  if (std::optional<std::u16string> hash = GetSetting("SitePasswordHash"); hash && !hash->empty()) {
    options.site.password = StaffPassword::Parse(ToUtf8(*hash));
    if (!options.site.password) {
      io.err << "tarnbeck serve: the setting SitePasswordHash is not a hash line made by --hash-password\n";
      return host::kExitUsage;
    }
  }
  if (options.site.cpd_template.empty()) {
    // The build directory's parent is the source tree (build/tarnbeck, build-asan/tarnbeck).
    std::error_code error;
    // With the error_code overload a failed read does not throw; it leaves the path empty, and the
    // template becomes examples/cpd_template.dotx under the working directory. Otherwise
    // /src/build/tarnbeck leads to /src/examples/cpd_template.dotx.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    options.site.cpd_template = (self.parent_path().parent_path() / "examples" / "cpd_template.dotx").string();
  }
  std::unique_ptr<Site> site;
  int port = 0;
  try {
    site = std::make_unique<Site>(options.site, io.err);
    port = site->Bind();
  } catch (const std::invalid_argument& error) {
    io.err << "tarnbeck serve: " << error.what() << '\n';
    return host::kExitUsage;
  } catch (const std::exception& error) {
    io.err << "tarnbeck serve: " << error.what() << '\n';
    return host::kExitFailure;
  }
  // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 is shown
  // as [::1].
  std::string shown =
      options.site.host.find(':') != std::string::npos ? "[" + options.site.host + "]" : options.site.host;
  // Prints the port that Bind returned, which differs from the option when that is 0. std::endl
  // flushes, so a program reading the output through a pipe sees the line while the site runs.
  io.out << "tarnbeck serve: http://" << shown << ":" << port << "/ (" << options.site.db_path << ")" << std::endl;
  // Set before the handlers are installed, and cleared after Run, before `site` is destroyed on
  // return.
  running_site = site.get();
  std::signal(SIGINT, StopOnSignal);
  std::signal(SIGTERM, StopOnSignal);
  bool served = site->Run();
  running_site = nullptr;
  return served ? host::kExitOk : host::kExitFailure;
}

host::CommandAction SetupServe(CLI::App& command) {
  // Shared with the returned action: the parser writes into these fields after SetupServe has
  // returned, and the action reads them later still.
  auto options = std::make_shared<ServeOptions>();
  command.add_option("--db", options->site.db_path, "the membership database (an embedded database file)");
  command
      .add_option("--host", options->site.host, "the address to listen on (loopback unless a staff password is set)")
      ->capture_default_str();
  command.add_option("--port", options->site.port, "the port (0: any free port)")->capture_default_str();
  command.add_option("--threads", options->site.threads,
                     "worker threads, one per open connection (0: two per processor, at least 32)");
  command.add_option("--text-id", options->site.text_id, "the text set of the page texts")->capture_default_str();
  command.add_option("--cpd-template", options->site.cpd_template,
                     "the CPD statement's Word template (default: examples/cpd_template.dotx beside the build)");
  command.add_flag("--hash-password", options->hash_password,
                   "read a staff password from standard input and print the SitePasswordHash line for it");
  return [options](host::CommandStreams& io) { return Serve(*options, io); };
}

const host::CommandRegistration kServe("serve", "serve the demo membership site", &SetupServe);

}  // namespace
}  // namespace tarnbeck::site
