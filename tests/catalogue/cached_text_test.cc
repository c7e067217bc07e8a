// A late-bound member call and the cache of the site's wording (frame/text_cache.h): the next call
// sees a text another process changed since the last one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "support/database_test.h"
#include "tarnbeck/catalogue.h"

namespace tarnbeck {
namespace {

using CachedTextTest = testing::DatabaseTest;

// Runs `sql` in the sqlite3 shell on `path`; its output, or "exit N: OUTPUT" when it fails.
std::string Shell(const std::string& path, const std::string& sql) {
  std::fflush(nullptr);
  FILE* pipe = ::popen(("sqlite3 '" + path + "' \"" + sql + "\" 2>&1").c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status) + ": " + text;
  return text;
}

TEST_F(CachedTextTest, ALateBoundCallSeesATextChangedSinceTheLastCall) {
  db().Exec(
      "INSERT INTO web_text (web_text_ref, web_text_area, web_text_label, text_id, web_text) VALUES "
      "(902, 'MailMerge', '[Surname]', 1, 'Family name')");
  frame::CurrentModuleState().TextID = 1;
  std::shared_ptr<Object> merge = CreateObject(u"tarnbeck.MailMerge");
  std::vector<Variant> field{Variant(u"Surname"), Variant(u"[Surname]")};
  CallByName(merge, u"addMergeField", CallKind::kMethod, field);
  std::vector<Variant> none;
  EXPECT_TRUE(CallByName(merge, u"ReturnMergeOptionsList", CallKind::kMethod, none)
                  .SameAs(Variant(u"<option value=\"[Surname]\">Family name</option>")));
  EXPECT_EQ(Shell(db().path(), "UPDATE web_text SET web_text = 'Last name' WHERE web_text_ref = 902"), "");
  EXPECT_TRUE(CallByName(merge, u"ReturnMergeOptionsList", CallKind::kMethod, none)
                  .SameAs(Variant(u"<option value=\"[Surname]\">Last name</option>")));
}

}  // namespace
}  // namespace tarnbeck
