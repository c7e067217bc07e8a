// tarnbeck serve --db PATH|CONNECTION-STRING [--host 127.0.0.1] [--port 8080] [--threads N] [--text-id N]
//                [--public-name NAME]... [--tls-cert FILE --tls-key FILE | --behind-proxy] [--log-format text|json]
// tarnbeck serve --hash-password   (reads a password from standard input, prints its hash line)
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "contacts/forms/accessible.h"
#include "data/server_setup.h"
#include "host/cli.h"
#include "host/db_command.h"
#include "site/cpd_template.h"
#include "site/site.h"
#include "site/staff_password.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

struct ServeOptions {
  SiteOptions site;
  // --db: a file path or a connection string (DatabaseConnectionString).
  std::string db;
  bool hash_password = false;
  std::string log_format = "text";
};

int Serve(ServeOptions& options, host::CommandStreams& io) {
  // Before any connection of this process is opened.
  data::ConfigureForServer();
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
  if (options.db.empty()) {
    io.err << "tarnbeck serve: --db PATH or --db CONNECTION-STRING is required\n";
    return host::kExitUsage;
  }
  if (options.site.port < 0 || options.site.port > 65535) {
    io.err << "tarnbeck serve: --port " << options.site.port << " is not one of 0 to 65535 (0: any free port)\n";
    return host::kExitUsage;
  }
  if (options.log_format == "json") {
    options.site.log_format = SiteOptions::LogFormat::kJson;
  } else if (options.log_format != "text") {
    io.err << "tarnbeck serve: --log-format is text or json\n";
    return host::kExitUsage;
  }
  if (std::optional<std::u16string> hash = GetSetting("SitePasswordHash"); hash && !hash->empty()) {
    options.site.password = StaffPassword::Parse(ToUtf8(*hash));
    if (!options.site.password) {
      io.err << "tarnbeck serve: the setting SitePasswordHash is not a hash line made by --hash-password\n";
      return host::kExitUsage;
    }
  }
  if (options.site.cpd_template.empty()) {
    options.site.cpd_template = DefaultCpdTemplate(io.err);
  } else if (const std::string problem = UnreadableTemplate(options.site.cpd_template); !problem.empty()) {
    io.err << "tarnbeck serve: --cpd-template " << options.site.cpd_template << ": " << problem << '\n';
    return host::kExitUsage;
  }
  // The demo site's forms are accessible unless the setting AccessibleForms says otherwise; a value it
  // cannot read stops the start.
  forms::SetAccessibleFormsDefault(true);
  try {
    forms::AccessibleForms();
  } catch (const Error& error) {
    io.err << "tarnbeck serve: " << ToUtf8(error.description()) << '\n';
    return host::kExitUsage;
  }
  std::unique_ptr<Site> site;
  int port = 0;
  try {
    options.site.connection_string = DatabaseConnectionString(options.db);
    site = std::make_unique<Site>(options.site, io.err);
    port = site->Bind();
  } catch (const std::invalid_argument& error) {
    // The --db value may be a connection string: its password never reaches the terminal or a log.
    io.err << "tarnbeck serve: " << host::MaskPasswords(error.what()) << '\n';
    return host::kExitUsage;
  } catch (const Error& error) {
    // The database refused: a server that does not answer, a login refused, a driver not installed.
    io.err << "tarnbeck serve: the database cannot be used: " << host::MaskPasswords(ToUtf8(error.description()))
           << " (error " << error.number() << ")\n";
    return host::kExitFailure;
  } catch (const std::exception& error) {
    io.err << "tarnbeck serve: " << host::MaskPasswords(error.what()) << '\n';
    return host::kExitFailure;
  }
  std::string shown =
      options.site.host.find(':') != std::string::npos ? "[" + options.site.host + "]" : options.site.host;
  io.out << "tarnbeck serve: " << (options.site.tls_cert.empty() ? "http" : "https") << "://" << shown << ":" << port
         << "/ (" << host::MaskPasswords(options.db) << ")" << std::endl;
  // SIGINT and SIGTERM are taken by a thread of their own (blocked in every other thread, which the
  // server starts after this): the server stops, finishes the requests in flight, and Run returns
  // after closing the idle database sessions.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::thread stopper([&site, stop_signals] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    site->Stop();
  });
  bool served = site->Run();
  site->Stop();
  pthread_kill(stopper.native_handle(), SIGUSR1);  // ends the waiting thread when Run ended on its own
  stopper.join();
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  return served ? host::kExitOk : host::kExitFailure;
}

host::CommandAction SetupServe(CLI::App& command) {
  auto options = std::make_shared<ServeOptions>();
  command.add_option("--db", options->db,
                     "the membership database: an embedded database file, or a connection string (Provider=SQLite;"
                     "Data Source=PATH, Driver=...;Server=...)");
  command
      .add_option("--host", options->site.host, "the address to listen on (loopback unless a staff password is set)")
      ->capture_default_str();
  command.add_option("--port", options->site.port, "the port, 0 to 65535 (0: any free port)")->capture_default_str();
  command.add_option("--public-name", options->site.public_names,
                     "a further Host name the site answers to (repeatable; other names get 421)");
  command.add_option("--tls-cert", options->site.tls_cert, "the TLS certificate chain (PEM): serve HTTPS");
  command.add_option("--tls-key", options->site.tls_key, "the TLS private key (PEM)");
  command.add_flag("--behind-proxy", options->site.behind_proxy,
                   "a proxy in front terminates TLS (the session cookie is marked Secure)");
  command.add_option("--log-format", options->log_format, "the access log's form: text or json")->capture_default_str();
  command.add_option("--threads", options->site.threads,
                     "worker threads, one per open connection (0: two per processor, at least 32)");
  command.add_option("--text-id", options->site.text_id, "the text set of the page texts")->capture_default_str();
  command.add_option("--cpd-template", options->site.cpd_template,
                     "the CPD statement's Word template (default: share/tarnbeck/cpd_template.dotx of the "
                     "installed tree, or examples/cpd_template.dotx of the source tree of a build)");
  command.add_flag("--hash-password", options->hash_password,
                   "read a staff password from standard input and print the SitePasswordHash line for it");
  return [options](host::CommandStreams& io) { return Serve(*options, io); };
}

const host::CommandRegistration kServe("serve", "serve the demo membership site", &SetupServe);

}  // namespace
}  // namespace tarnbeck::site
