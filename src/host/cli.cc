#include "host/cli.h"

#include <iostream>

namespace tarnbeck::host {

int RunCli(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::cout << "tarnbeck 0.1.0\n";
  return 0;
}

}  // namespace tarnbeck::host
