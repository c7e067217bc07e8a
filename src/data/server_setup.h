// ConfigureForServer: the process-wide settings of the database engines that suit a long-running
// server with many threads (the web site), as against a command that runs one script.
//
// REQUIRES: called before the first connection of the process is opened (the engine accepts
// process-wide settings only then; a later call changes nothing and is harmless).
// Thread rules: call once, from the main thread, before other threads use the data layer.
#ifndef TARNBECK_DATA_SERVER_SETUP_H_
#define TARNBECK_DATA_SERVER_SETUP_H_

namespace tarnbeck::data {

// Turns off the embedded engine's memory statistics: they take one process-wide lock per allocation,
// which every page allocates through, so a server's threads would queue on it.
void ConfigureForServer();

}  // namespace tarnbeck::data

#endif  // TARNBECK_DATA_SERVER_SETUP_H_
