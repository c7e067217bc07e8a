// The command line's usage errors name what they could not use, and `run --strict` turns a step's
// error into the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "host/cli.h"
#include "host/cli_run.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] = "Run with --help for more information.\n";

class CliUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame::CurrentModuleState() = frame::ModuleState{};
    std::string pattern = (fs::temp_directory_path() / "tarnbeck-cli-usage-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    fs::remove_all(dir_);
    frame::CurrentModuleState() = frame::ModuleState{};
  }
  std::string Script(const std::string& name, const std::string& text) {
    std::string path = (fs::path(dir_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
};

TEST_F(CliUsageTest, AnUnknownCommandOrOptionNamesItself) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The site's serve is not linked into this program: the commands here are db, run and url.
  const Case cases[] = {
      {{"bogus"}, "tarnbeck: unknown command bogus (the commands are db, run, url)\n"},
      {{"--bogus"}, "tarnbeck: unknown option --bogus\n"},
      {{"--bogus=1", "run", "x.json"}, "tarnbeck: unknown option --bogus=1\n"},
      {{"db", "init", "--bogus", "x.db"}, "tarnbeck db init: unknown option --bogus\n"},
      {{"run", "--fast", "a.json"}, "tarnbeck run: unknown option --fast\n"},
      {{"run", "a.json", "b.json"}, "tarnbeck run: unexpected argument b.json\n"},
      {{"url", "bogus"}, "tarnbeck url: unknown command bogus (the commands are check)\n"},
      {{}, "tarnbeck: a command is required (the commands are db, run, url)\n"},
      {{"url"}, "tarnbeck url: a command is required (the commands are check)\n"},
      // What the parser says itself where it names the thing.
      {{"run"}, "SCRIPT is required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err + kHelp);
  }
  // The db commands are listed as they are declared (the first two: init and check).
  CliRun run = Cli({"db", "bogus"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err.rfind("tarnbeck db: unknown command bogus (the commands are init, check", 0), 0u) << run.err;
  EXPECT_TRUE(run.err.ends_with(std::string(")\n") + kHelp)) << run.err;
}

TEST_F(CliUsageTest, StrictRunExitsWithOneWhenAStepEndedWithAnError) {
  const std::string failing = Script("failing.json", R"([{"new": "a", "progid": "tarnbeck.address"},
    {"get": "a.Missing"}, {"call": "a.GetInitials", "args": ["john smith"]}])");
  const std::string passing = Script("passing.json", R"([{"new": "a", "progid": "tarnbeck.address"}])");
  const std::string not_json = Script("not_json.json", "[1,");

  CliRun lenient = Cli({"run", failing});
  CliRun strict = Cli({"run", "--strict", failing});
  EXPECT_EQ(lenient.code, kExitOk);
  EXPECT_EQ(lenient.err, "");
  EXPECT_EQ(strict.code, kExitFailure);
  // Every step still ran and printed its line; the error is only added.
  EXPECT_EQ(strict.out, lenient.out);
  EXPECT_NE(strict.out.find(R"({"step": 3, "result": {"type": "String", "value": "J S"})"), std::string::npos);
  EXPECT_EQ(strict.err, "tarnbeck run: " + failing + ": 1 of 3 steps ended with an error\n");

  CliRun stdin_strict = Cli({"run", "--strict", "-"}, R"([{"get": "nobody.Name"}])");
  EXPECT_EQ(stdin_strict.code, kExitFailure);
  EXPECT_EQ(stdin_strict.err, "tarnbeck run: standard input: 1 of 1 step ended with an error\n");

  CliRun clean = Cli({"run", "--strict", passing});
  EXPECT_EQ(clean.code, kExitOk);
  EXPECT_EQ(clean.err, "");
  // A script that cannot be read stays a usage error.
  EXPECT_EQ(Cli({"run", "--strict", not_json}).code, kExitUsage);
}

}  // namespace
}  // namespace tarnbeck::host
