// ServeProcess: the built `tarnbeck serve` as a child process on a database (`db`: a file path or a
// connection string, as --db takes), on a free loopback port, its request log kept for a failing run
// in `log` (default: beside the database file, PATH.serve.log). Stop (or the
// destructor) ends it with SIGTERM, as a service manager would, and waits for it; Stop(SIGKILL) is a
// crash. `threads` is its --threads.
#ifndef TARNBECK_TESTS_SUPPORT_SERVE_PROCESS_H_
#define TARNBECK_TESTS_SUPPORT_SERVE_PROCESS_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

namespace tarnbeck::testing {

class ServeProcess {
 public:
  explicit ServeProcess(const std::string& db, std::string log = {}, int threads = 4) {
    if (log.empty()) log = db + ".serve.log";
    const std::string thread_count = std::to_string(threads);
    int out[2];
    if (::pipe(out) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const int log_file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (log_file >= 0) ::dup2(log_file, 2);  // the request log, kept beside the database for a failing run
      ::execl((std::string(TARNBECK_BINARY_DIR) + "/tarnbeck").c_str(), "tarnbeck", "serve", "--db", db.c_str(),
              "--port", "0", "--threads", thread_count.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // "tarnbeck serve: http://127.0.0.1:PORT/ (PATH)"
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) line += c;
    output_ = out[0];
    first_line_ = line;
    std::smatch match;
    if (std::regex_search(line, match, std::regex(":([0-9]+)/"))) port_ = std::stoi(match[1]);
  }
  ~ServeProcess() { Stop(); }

  int port() const { return port_; }
  // What the process printed first ("tarnbeck serve: http://127.0.0.1:PORT/ (DB)\n"; "" when it
  // failed to start).
  const std::string& first_line() const { return first_line_; }

  // Sends `signal` and waits: the exit code, -N when signal N ended it, or -1 when it had already been
  // stopped.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    ::close(output_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = 0;
  int output_ = -1;
  int port_ = 0;
  std::string first_line_;
};

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_SERVE_PROCESS_H_
