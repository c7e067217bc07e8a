// The tarnbeck command-line host.
#include "host/cli.h"

int main(int argc, char** argv) { return tarnbeck::host::RunCli(argc, argv); }
