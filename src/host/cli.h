// The command-line host: `tarnbeck --version`, `tarnbeck run SCRIPT.json`, `tarnbeck db init PATH`,
// `tarnbeck serve`.
#ifndef TARNBECK_HOST_CLI_H_
#define TARNBECK_HOST_CLI_H_

namespace tarnbeck::host {

// Parses the command line and runs the command; the process exit code.
int RunCli(int argc, char** argv);

}  // namespace tarnbeck::host

#endif  // TARNBECK_HOST_CLI_H_
