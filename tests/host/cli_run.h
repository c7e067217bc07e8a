// Cli(): runs the command line in process on the given arguments and standard input, and returns its
// exit code and what it wrote to standard output and standard error.
#ifndef TARNBECK_TESTS_HOST_CLI_RUN_H_
#define TARNBECK_TESTS_HOST_CLI_RUN_H_

#include <sstream>
#include <string>
#include <vector>

#include "host/cli.h"

namespace tarnbeck::host {

struct CliRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline CliRun Cli(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  CliRun run;
  run.code = RunCli(args, in, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace tarnbeck::host

#endif  // TARNBECK_TESTS_HOST_CLI_RUN_H_
