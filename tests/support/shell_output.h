// Other programs run by the tests (the sqlite3 shell, python3's sqlite3, a second tarnbeck): their
// output through the shell.
#ifndef TARNBECK_TESTS_SUPPORT_SHELL_OUTPUT_H_
#define TARNBECK_TESTS_SUPPORT_SHELL_OUTPUT_H_

#include <string>
#include <utility>

namespace tarnbeck::testing {

// The standard output and error of `command` run by the shell (its last newline dropped when
// `drop_last_newline`), or "exit N: OUTPUT" when it fails. Buffered output is flushed first, so that
// the command's output follows the test's own.
std::string ShellOutput(const std::string& command, bool drop_last_newline = false);

// The exit status of `command` run by the shell (-1 when a signal ended it) and its standard output
// and error together.
std::pair<int, std::string> CommandStatus(const std::string& command);
// Whether `command` exited 0, and its standard output and error together.
std::pair<bool, std::string> RunCommand(const std::string& command);

// The system's Python (Debian's python3, whose sqlite3 module is a stock reader), else the one on PATH.
const char* StockPython();

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_SUPPORT_SHELL_OUTPUT_H_
