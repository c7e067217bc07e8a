// Temporary names and atomic file replacement, including a writer killed at random moments.
#include "platform/temp_names.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "support/temp_dir.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(TempName, FormAndNoRepeats) {
  const std::regex form("rad[0-9A-F]{5}\\.tmp");
  std::unordered_set<std::u16string> seen;
  for (int i = 0; i < 200000; ++i) {
    std::u16string name = TempName();
    if (i < 100) {
      EXPECT_TRUE(std::regex_match(ToUtf8(name), form)) << ToUtf8(name);
    }
    ASSERT_TRUE(seen.insert(name).second) << "repeated after " << i;
  }
}

TEST(ReplaceFileAtomically, WritesAndKeepsNoTemporaryFile) {
  testing::TempDir dir;
  const std::string path = dir.File("f.txt");
  ASSERT_EQ(ReplaceFileAtomically(path, "first"), 0);
  EXPECT_EQ(ReadAll(path), "first");
  ASSERT_EQ(ReplaceFileAtomically(path, std::string(100000, 'x')), 0);
  EXPECT_EQ(ReadAll(path), std::string(100000, 'x'));
  ASSERT_EQ(ReplaceFileAtomically(path, ""), 0);
  EXPECT_EQ(ReadAll(path), "");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(ReplaceFileAtomically, FailureLeavesTheOldAndReportsTheCause) {
  testing::TempDir dir;
  // A folder in the way: the rename fails, the folder and its content stay, no temporary file stays.
  std::filesystem::create_directory(dir.File("busy"));
  std::ofstream(dir.File("busy/inside")) << "kept";
  EXPECT_NE(ReplaceFileAtomically(dir.File("busy"), "new"), 0);
  EXPECT_EQ(ReadAll(dir.File("busy/inside")), "kept");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ReplaceFileAtomically(dir.File("absent/f"), "x"), ENOENT);
}

// A child replaces the file again and again with one of two large contents and is killed at a
// random moment: the file is always one of the two, whole.
TEST(ReplaceFileAtomically, AKilledWriterLeavesTheOldOrTheNewFile) {
  testing::TempDir dir;
  const std::string path = dir.File("f.txt");
  const std::string a(1 << 20, 'a');
  const std::string b = std::string(1 << 19, 'b') + std::string(1 << 19, 'c');
  ASSERT_EQ(ReplaceFileAtomically(path, a), 0);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) ReplaceFileAtomically(path, i % 2 == 0 ? b : a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string now = ReadAll(path);
    EXPECT_TRUE(now == a || now == b) << "torn file of " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace tarnbeck::platform
