// InIPrefs through the late-bound interface: the members as the host calls them, the 2048-character
// buffer, the code page, and files that cannot be used.
#include "tarnbeck/iniprefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"
#include "tarnbeck/text.h"
#include "utilities/utility_test_support.h"

namespace tarnbeck {
namespace {

using testing::Call;
using testing::ErrorOf;

// Drives InIPrefs by member name and compares both what it returns and the exact bytes it leaves
// on disk. Save and Get wrap the late-bound calls, File gives a UTF-16 path inside the test's own
// temporary folder, and ReadAll reads the raw file without any line-end or code-page conversion.
// Each test starts with an empty folder, so the order of saves and deletes inside a test decides
// the file's content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class InIPrefsTest : public ::testing::Test {
 protected:
  std::u16string File(const std::string& name) const { return FromUtf8(dir_.File(name)); }

  void Save(std::u16string section, std::u16string key, std::u16string value, std::u16string file) {
    Call(prefs_, u"ProfileSaveItem", {Variant(section), Variant(key), Variant(value), Variant(file)});
  }
  // The fallback is an argument of the call, so tests pass a telltale word such as "gone" to
  // distinguish a missing key from a stored empty value.
  std::u16string Get(std::u16string section, std::u16string key, std::u16string fallback, std::u16string file) {
    Variant result =
        Call(prefs_, u"ProfileGetItem", {Variant(section), Variant(key), Variant(fallback), Variant(file)});
    EXPECT_TRUE(result.IsString());
    return result.string();
  }

  testing::TempDir dir_;
  std::shared_ptr<Object> prefs_ = CreateObject(u"tarnbeck.InIPrefs");
};

TEST_F(InIPrefsTest, SaveGetDeleteRoundTrip) {
  const std::u16string file = File("site.ini");
  // Reading from a file that does not exist gives the fallback, and must not create the file.
  EXPECT_EQ(Get(u"Mail", u"Server", u"x", file), u"x");
  EXPECT_EQ(Get(u"Mail", u"Server", u"", file), u"");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("site.ini")));

  Save(u"Mail", u"Server", u"smtp.example.org", file);
  Save(u"Mail", u"Port", u"25", file);
  Save(u"Other", u"Port", u"26", file);
  // The exact text fixes the layout: CRLF line ends, a new key at the end of its section, and one
  // blank line before a new section.
  EXPECT_EQ(ReadAll(dir_.File("site.ini")),
            "[Mail]\r\nServer=smtp.example.org\r\nPort=25\r\n\r\n[Other]\r\nPort=26\r\n");
  EXPECT_EQ(Get(u"mail", u"SERVER", u"x", file), u"smtp.example.org");

  // Section and key are given in another case than they were saved in; deleting must match them as
  // reading does. Port, in the same section, has to survive.
  Call(prefs_, u"ProfileDeleteItem", {Variant(u"MAIL"), Variant(u"server"), Variant(file)});
  EXPECT_EQ(Get(u"Mail", u"Server", u"gone", file), u"gone");
  EXPECT_EQ(Get(u"Mail", u"Port", u"gone", file), u"25");

  Call(prefs_, u"ProfileDeleteSection", {Variant(u"mail"), Variant(file)});
  EXPECT_EQ(Get(u"Mail", u"Port", u"gone", file), u"gone");
  EXPECT_EQ(Get(u"Other", u"Port", u"gone", file), u"26");
  // Deleting the section takes its header, its remaining key and the blank line after it, so the
  // file starts directly with the next section.
  EXPECT_EQ(ReadAll(dir_.File("site.ini")), "[Other]\r\nPort=26\r\n");

  // An empty value and an empty default both give the empty string.
  Save(u"Mail", u"Empty", u"", file);
  EXPECT_EQ(Get(u"Mail", u"Empty", u"default", file), u"");
}

TEST_F(InIPrefsTest, ArgumentsAreNotWrittenBack) {
  const std::u16string file = File("a.ini");
  // The value is an Integer and has to be converted to text for the file. The named vector makes
  // it visible if that conversion leaks back: the type must still be Integer after the call.
  std::vector<Variant> args = {Variant(u"S"), Variant(u"K"), Variant(int16_t{42}), Variant(file)};
  Call(prefs_, u"ProfileSaveItem", args);
  EXPECT_EQ(args[2].type(), VarType::kInteger);
  EXPECT_EQ(Get(u"S", u"K", u"", file), u"42");
}

TEST_F(InIPrefsTest, ValuesComeBackThroughTheBufferAndTheCodePage) {
  const std::u16string file = File("limits.ini");
  // The file takes the whole value, but a read returns at most 2047 characters, the buffer of 2048
  // less its terminator. A long fallback is cut in the same way.
  Save(u"S", u"Long", std::u16string(5000, u'v'), file);
  EXPECT_EQ(Get(u"S", u"Long", u"", file), std::u16string(2047, u'v'));
  EXPECT_EQ(Get(u"S", u"Absent", std::u16string(3000, u'd'), file), std::u16string(2047, u'd'));
  // A text of the 16-bit length limit is written whole and read back to the buffer's size.
  Save(u"S", u"Max", std::u16string(32767, u'm'), file);
  EXPECT_EQ(Get(u"S", u"Max", u"", file).size(), 2047u);

  // Windows-1252 on disk; characters the code page lacks become "?".
  Save(u"Caf\u00E9", u"Price", u"\u20AC5 \u00BD \u03A9", file);
  // The lookup uses another case for the accented letter too, so matching has to cover letters
  // beyond ASCII.
  EXPECT_EQ(Get(u"CAF\u00C9", u"price", u"", file), u"\u20AC5 \u00BD ?");
  // The literal is split after \x80 because a hexadecimal escape takes in all the hexadecimal
  // digits that follow, and the 5 would become part of it.
  EXPECT_NE(ReadAll(dir_.File("limits.ini"))
                .find("[Caf\xE9]\r\nPrice=\x80"
                      "5 \xBD ?\r\n"),
            std::string::npos);
  // The file name is code-page text too: é names the same file on disk as UTF-8.
  Save(u"S", u"K", u"v", File("\u00E9t\u00E9.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("\xC3\xA9t\xC3\xA9.ini")));
}

TEST_F(InIPrefsTest, ErrorsHaveNumbersAndMessages) {
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t number;
  };
  const std::u16string file = File("e.ini");
  std::ofstream(dir_.File("e.ini")) << "[S]\r\nK=1\r\n";
  // The refused characters would change the file's structure: the line break would add a line b=c,
  // the equals sign would make the key read back as K, and the bracket would end the section name
  // early. The last entry passes one argument where four are needed.
  const Case cases[] = {
      {"no file name", [&] { Get(u"S", u"K", u"", u""); }, err::kInvalidArgument},
      {"no file name to write", [&] { Save(u"S", u"K", u"v", u""); }, err::kInvalidArgument},
      {"a line break in a value", [&] { Save(u"S", u"K", u"a\r\nb=c", file); }, err::kInvalidArgument},
      {"an equals sign in a key", [&] { Save(u"S", u"K=1", u"v", file); }, err::kInvalidArgument},
      {"a bracket in a section", [&] { Save(u"S]", u"K", u"v", file); }, err::kInvalidArgument},
      {"a folder as the file", [&] { Get(u"S", u"K", u"", FromUtf8(dir_.path())); }, err::kPathFileAccess},
      {"a missing folder", [&] { Save(u"S", u"K", u"v", File("none/e.ini")); }, err::kPathFileAccess},
      {"a missing argument", [&] { Call(prefs_, u"ProfileGetItem", {Variant(u"S")}); }, err::kWrongArgumentCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Error> error = ErrorOf(c.call);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), c.number);
    EXPECT_FALSE(error->description().empty());
  }
  // None of the refused calls may have touched the existing file, so its content must be what was
  // written at the start.
  EXPECT_EQ(ReadAll(dir_.File("e.ini")), "[S]\r\nK=1\r\n");
}

}  // namespace
}  // namespace tarnbeck
