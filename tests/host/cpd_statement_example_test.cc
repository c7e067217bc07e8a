// examples/cpd_statement.json as scripts/demo runs it: the built program in build/demo beside a fresh
// demo database, the template named as ../../examples/cpd_template.dotx. Every step succeeds and the
// statement it writes opens in python-docx with the member's programme in it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/temp_dir.h"

namespace tarnbeck::host {
namespace {

namespace fs = std::filesystem;

// Runs the built program through one shell command in a temporary tree, splits the output into
// lines, then checks the exit status, each step's line and the text of the written document. The
// tree mirrors the real layout because the script's relative template path is resolved from the
// demo directory. The database must exist before the script runs, so the two commands are joined
// with && and a failed init fails the whole.
TEST(CpdStatementExampleTest, WritesTheDemoStatement) {
  testing::TempDir place;
  const std::string program = std::string(TARNBECK_BINARY_DIR) + "/tarnbeck";
  ASSERT_TRUE(fs::exists(program)) << program << " is not built (ninja tarnbeck_cli)";
  const std::string demo = place.File("build/demo");
  fs::create_directories(demo);
  fs::create_directory_symlink(std::string(TARNBECK_SOURCE_DIR) + "/examples", place.File("examples"));
  // Output of init is discarded so that only the script's step lines are counted below.
  const std::string command = "cd '" + demo + "' && '" + program + "' db init demo.db --demo >/dev/null && '" +
                              program + "' run '" + TARNBECK_SOURCE_DIR "/examples/cpd_statement.json' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines(1);
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(c);
    }
  }
  // Each newline opens a new entry, so "a\nb\n" leaves an empty third one, dropped here.
  lines.pop_back();
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Fatal on a mismatch, because lines[4] is indexed below.
  ASSERT_EQ(lines.size(), 8u);
  for (const std::string& printed : lines) {
    SCOPED_TRACE(printed);
    EXPECT_TRUE(printed.ends_with(", \"error\": null}"));
  }
  EXPECT_NE(lines[4].find("\"result\": {\"type\": \"Boolean\", \"value\": true}"), std::string::npos);
  const std::string read = testing::ReadWithPythonDocx(demo + "/cpd_statement.docx");
  for (const char* piece : {"P:Mr Edwin James Marrable\n", "| *Programme* | Chartered Surveyor CPD Scheme |\n",
                            "| *Period Name:* | 2022 CPD year |\n", "| *Period Name:* | 2023 CPD year |\n",
                            "| GIS data quality | 12 | 01 May 2023 | 31 Jul 2023 | Online modules |\n",
                            "protection: readOnly\n"}) {
    EXPECT_NE(read.find(piece), std::string::npos) << piece << "\nin:\n" << read;
  }
}

}  // namespace
}  // namespace tarnbeck::host
