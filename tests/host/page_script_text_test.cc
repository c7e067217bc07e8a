// Texts a page script's JSON can carry and UTF-8 cannot: lone surrogate escapes reach members as the
// one UTF-16 unit each stands for, print back as the same escapes, and leave the reader's syntax
// errors as they would be without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/page_script.h"
#include "host/page_script_fixture.h"
#include "tarnbeck/text.h"

namespace tarnbeck::host {
namespace {

// The UTF-16 units of `text` in hexadecimal, for messages.
std::string Units(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%s%04x", out.empty() ? "" : " ", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

TEST_F(PageScriptTest, LoneSurrogateEscapesAreReadAsOneUnitEach) {
  struct Case {
    const char* json_text;  // the contents of a JSON string
    std::u16string units;
  };
  const Case cases[] = {
      {R"(\ud800)", {0xD800}},
      {R"(a\uDC00b)", {u'a', 0xDC00, u'b'}},
      {R"(\ud83d\ude00)", {0xD83D, 0xDE00}},  // a pair stays a pair
      {R"(\ud800\ud800)", {0xD800, 0xD800}},
      {R"(\ude00\ud83d)", {0xDE00, 0xD83D}},  // a pair in the wrong order is two lone units
      {R"(\udbff\u0041)", {0xDBFF, u'A'}},
      // The marks the reader uses inside are ordinary characters of a script.
      {R"(\ufdd0)", {0xFDD0}},
      {"\xEF\xB7\x90", {0xFDD0}},
      {R"(\ufdd0\ue000)", {0xFDD0, 0xE000}},
      {"\xEF\xB7\x90\xEE\x80\x80", {0xFDD0, 0xE000}},
      {R"(\ufdd0\ud800)", {0xFDD0, 0xD800}},
      {R"(\\ud800)", u"\\ud800"},  // an escaped backslash, then letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_text);
    const std::string script = std::string(R"([{"call": "d.Exists", "args": [")") + c.json_text +
                               R"("]}, {"new": "e", "progid": "host.Dictionary", "entries": {")" + c.json_text +
                               R"(": 1}}])";
    nlohmann::json document;
    std::string message;
    ASSERT_TRUE(ParsePageScript(script, document, message)) << message;
    ObjectResolver resolve = [](const std::string&) -> std::shared_ptr<Object> { return nullptr; };
    const ScriptStep call = ReadStep(document[0], 1, resolve);
    ASSERT_EQ(call.args.size(), 1u);
    EXPECT_EQ(Units(call.args[0].string()), Units(c.units));
    const ScriptStep made = ReadStep(document[1], 2, resolve);
    ASSERT_EQ(made.entries.size(), 1u);
    EXPECT_EQ(Units(made.entries[0].first), Units(c.units));
  }
}

// A member is given the unit, keeps it, and the printed lines show it as the script wrote it.
TEST_F(PageScriptTest, LoneSurrogatesPrintAsTheirEscapes) {
  Lines lines = Run(R"([
    {"new": "d", "progid": "host.Dictionary", "entries": {"k\ud800": "v\udfff"}},
    {"get": "d.Item", "args": ["k\ud800"]},
    {"call": "d.Exists", "args": ["k\uD800"]},
    {"call": "d.Exists", "args": ["k\ufffd"]},
    {"get": "d.Item", "args": ["\ufdd0\ue000"]},
    {"call": "d.Add", "args": ["k\ud800", 1]}
  ])");
  Lines expected = {
      R"js({"step": 1, "result": {"type": "Object", "value": "Dictionary"}, "args": [], "error": null})js",
      R"js({"step": 2, "result": {"type": "String", "value": "v\udfff"}, "args": [{"type": "String", "value": "k\ud800"}], "error": null})js",
      R"js({"step": 3, "result": {"type": "Boolean", "value": true}, "args": [{"type": "String", "value": "k\ud800"}], "error": null})js",
      "{\"step\": 4, \"result\": {\"type\": \"Boolean\", \"value\": false}, \"args\": [{\"type\": \"String\", \"value\": \"k\xEF\xBF\xBD\"}], \"error\": null}",
      "{\"step\": 5, \"result\": {\"type\": \"Empty\"}, \"args\": [{\"type\": \"String\", \"value\": \"\xEF\xB7\x90\xEE\x80\x80\"}], \"error\": null}",
      R"js({"step": 6, "result": {"type": "Empty"}, "args": [{"type": "String", "value": "k\ud800"}, {"type": "Long", "value": 1}], "error": {"number": 457, "source": "tarnbeck", "description": "This key is already associated with an element of this collection: k\ud800"}})js",
  };
  EXPECT_EQ(lines, expected);
}

// A syntax error says the same with a lone surrogate escape as with any other escape of its length:
// line, column, the step, and the text last read as the script has it.
TEST_F(PageScriptTest, SyntaxErrorsAfterLoneSurrogatesStandWhereTheyAre) {
  const std::string scripts[] = {
      R"([{"get": "d.Item", "args": ["\ud800"]} {"get": "d.Count"}])",
      "[{\"get\": \"d.Item\", \"args\": [\"\\ud800\"]},\n {\"get\": \"d.Item\", \"args\": [\"\\ud800\" 1]}]",
      "[\"\\ud800\\ud800\", \"\\ud800\t\"]",
      "[\"\\ud800\", \"\xEF\xB7\x90\", \"\\ufdd0\", tru]",
      "[\"\\ud800\", \"\\ud800",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    std::string plain = script;
    for (size_t at = plain.find("\\ud800"); at != std::string::npos; at = plain.find("\\ud800", at)) {
      plain.replace(at, 6, "\\u0041");
    }
    for (size_t at = plain.find("\xEF\xB7\x90"); at != std::string::npos; at = plain.find("\xEF\xB7\x90", at)) {
      plain.replace(at, 3, "\xEE\x80\x80");
    }
    for (size_t at = plain.find("\\ufdd0"); at != std::string::npos; at = plain.find("\\ufdd0", at)) {
      plain.replace(at, 6, "\\u0042");
    }
    nlohmann::json document;
    std::string message;
    std::string plain_message;
    ASSERT_FALSE(ParsePageScript(script, document, message));
    ASSERT_FALSE(ParsePageScript(plain, document, plain_message));
    for (size_t at = plain_message.find("\\u0041"); at != std::string::npos; at = plain_message.find("\\u0041", at)) {
      plain_message.replace(at, 6, "\\ud800");
    }
    for (size_t at = plain_message.find("\\u0042"); at != std::string::npos; at = plain_message.find("\\u0042", at)) {
      plain_message.replace(at, 6, "\\ufdd0");
    }
    for (size_t at = plain_message.find("\xEE\x80\x80"); at != std::string::npos;
         at = plain_message.find("\xEE\x80\x80", at)) {
      plain_message.replace(at, 3, "\xEF\xB7\x90");
    }
    EXPECT_EQ(message, plain_message);
    EXPECT_NE(message.find(" step "), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnbeck::host
