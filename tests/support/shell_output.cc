/*
 * Runs shell commands through popen and hands back their output with the outcome. Read does the
 * running and leaves a raw wait status, which CommandStatus turns into an exit code; RunCommand
 * reduces that to success or failure. ShellOutput calls Read itself and folds a failure into the
 * returned text.
 */
#include "support/shell_output.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace tarnbeck::testing {
namespace {

// What `command` printed (standard output and error), and the wait status of its shell (-1 when it
// could not be started).
std::string Read(const std::string& command, int& status) {
  std::fflush(nullptr);
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return "popen failed";
  }
  std::string text;
  char buffer[4096];
  // Reading to end of file before pclose keeps a command with much output from blocking on a full
  // pipe.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  status = ::pclose(pipe);
  return text;
}

}  // namespace

std::pair<int, std::string> CommandStatus(const std::string& command) {
  int status = 0;
  std::string text = Read(command, status);
  // The -1 test comes first because -1 is no wait status for the macros to take apart.
  return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(text)};
}

std::pair<bool, std::string> RunCommand(const std::string& command) {
  auto [status, text] = CommandStatus(command);
  return {status == 0, std::move(text)};
}

std::string ShellOutput(const std::string& command, bool drop_last_newline) {
  int status = 0;
  std::string text = Read(command, status);
  if (status == -1) return text;
  if (drop_last_newline && !text.empty() && text.back() == '\n') text.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status) + ": " + text;
  return text;
}

const char* StockPython() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace tarnbeck::testing
