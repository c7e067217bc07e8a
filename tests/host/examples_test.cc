// Every bundled page script as scripts/demo runs them: in name order, one after another, by the built
// program in build/demo beside one fresh demo database. Each script exits 0 and every step of it ends
// without an error, except the steps that show an error on purpose (listed below with their number),
// so an example cannot fall behind the library or the demo data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

struct ShellRun {
  int code = -1;
  std::vector<std::string> lines;
};

ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    run.lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) run.lines.push_back(line);
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// (script, step) -> the error number the step shows on purpose.
const std::map<std::pair<std::string, int>, int> kShownErrors = {
    {{"context.json", 27}, 438},    // a member MailMerge does not have
    {{"dedupe.json", 7}, 457},      // a column key added twice
    {{"dedupe.json", 27}, 5},       // a column key that names no column
    {{"dedupe.json", 31}, 13},      // a number column given a text
    {{"mail_merge.json", 8}, 457},  // a merge field added twice
};

TEST(ExamplesTest, EveryExampleRunsWithoutAnErrorInDemoOrder) {
  testing::TempDir place;
  const std::string program = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  ASSERT_TRUE(fs::exists(program)) << program << " is not built (ninja tarnbeck_cli)";
  const std::string demo = place.File("build/demo");
  fs::create_directories(demo);
  fs::create_directory_symlink(std::string(TARNBECK_SOURCE_DIR) + "/examples", place.File("examples"));
  ASSERT_EQ(Shell("cd '" + demo + "' && '" + program + "' db init demo.db --demo 2>&1").code, 0);

  std::vector<std::string> scripts;
  for (const fs::directory_entry& entry : fs::directory_iterator(std::string(TARNBECK_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() == ".json") scripts.push_back(entry.path().filename().string());
  }
  std::sort(scripts.begin(), scripts.end());  // the shell's glob order in scripts/demo (names are ASCII)
  ASSERT_FALSE(scripts.empty());
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    ShellRun run = Shell("cd '" + demo + "' && '" + program + "' run ../../examples/" + script + " 2>&1");
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(run.lines.empty());
    for (size_t i = 0; i < run.lines.size(); ++i) {
      const std::string& printed = run.lines[i];
      auto shown = kShownErrors.find({script, static_cast<int>(i + 1)});
      if (shown == kShownErrors.end()) {
        EXPECT_TRUE(printed.ends_with(", \"error\": null}")) << printed;
      } else {
        EXPECT_NE(printed.find("\"error\": {\"number\": " + std::to_string(shown->second) + ","), std::string::npos)
            << printed;
      }
    }
  }
}

}  // namespace
}  // namespace tarnbeck::host
