/*
 * Checks how a setting's name leads to a value: first through an environment variable, then
 * through a settings file named by another variable or found as tarnbeck.conf in the working
 * directory. Values are cached, so the tests change the environment or a file first and then call
 * ReloadSettings before they look. The regional style is read on top of this, with an override
 * that belongs to one thread. Environment and working directory are shared by the whole process,
 * so the fixture clears its variables before and after each test.
 */
#include "tarnbeck/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tarnbeck/regional.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

namespace fs = std::filesystem;

// Each test starts and ends with no test variables set and a fresh cache.
class SettingsTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time apart.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarnbeck_settings_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Clear();
  }
  void TearDown() override {
    Clear();
    fs::remove_all(dir_);
  }
  // The reload has to follow the unsetting, or values cached by an earlier test would live on. A
  // test that uses a further variable must add it to this list.
  void Clear() {
    for (const char* name : {"TARNBECK_SETTINGS_FILE", "TARNBECK_TEST_VALUE", "TARNBECK_REGIONAL_STYLE",
                             "TARNBECK_OTHER_VALUE", "TARNBECK_FROM_FILE"}) {
      ::unsetenv(name);
    }
    ReloadSettings();
  }
  // The temporary stream closes at the end of its statement, so the file is complete when the path
  // is returned. Binary mode keeps mixed line ends as written.
  fs::path WriteFile(const std::string& name, const std::string& content) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path dir_;
};

// An underscore goes before a capital that follows a small letter or a digit, and before the last
// capital of a run when a small letter follows it: ODBCDriver splits as ODBC and Driver. A digit
// stays with the letters before it, as in MD5.
TEST(SettingEnvironmentName, UpperSnakeCase) {
  struct Case {
    const char* name;
    const char* env;
  } cases[] = {
      {"StringCipherKey", "TARNBECK_STRING_CIPHER_KEY"},
      {"RegionalStyle", "TARNBECK_REGIONAL_STYLE"},
      {"ODBCDriver", "TARNBECK_ODBC_DRIVER"},
      {"Md5Key", "TARNBECK_MD5_KEY"},
      {"Key", "TARNBECK_KEY"},
      {"lowercase", "TARNBECK_LOWERCASE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingEnvironmentName(c.name), c.env);
  }
}

TEST_F(SettingsTest, UnsetGivesNothingOrTheFallback) {
  EXPECT_FALSE(GetSetting("TestValue").has_value());
  EXPECT_EQ(GetSettingOr("TestValue", u"fallback"), u"fallback");
}

TEST_F(SettingsTest, EnvironmentIsReadAndCachedUntilReload) {
  ::setenv("TARNBECK_TEST_VALUE", "caf\xC3\xA9", 1);
  ReloadSettings();
  // The variable's bytes are decoded as UTF-8: C3 A9 is U+00E9.
  EXPECT_EQ(GetSetting("TestValue"), std::optional<std::u16string>(u"caf\u00E9"));
  ::setenv("TARNBECK_TEST_VALUE", "changed", 1);
  EXPECT_EQ(GetSettingOr("TestValue", u""), u"caf\u00E9") << "cached";
  ReloadSettings();
  EXPECT_EQ(GetSettingOr("TestValue", u""), u"changed");
  // An empty variable is a value.
  ::setenv("TARNBECK_TEST_VALUE", "", 1);
  ReloadSettings();
  EXPECT_EQ(GetSetting("TestValue"), std::optional<std::u16string>(u""));
}

TEST_F(SettingsTest, FileNamedByTheEnvironment) {
  // The byte order mark must not hide the first comment, and both kinds of line end occur. Lines
  // without "=" or without a name are skipped and do not spoil the lines after them.
  fs::path file = WriteFile("a.conf",
                            "\xEF\xBB\xBF# comment\r\n"
                            "; another comment\r\n"
                            "TestValue = from file \r\n"
                            "  otherVALUE=x=y\n"
                            "not a setting line\n"
                            "= nameless\n"
                            "FromFile = first\n"
                            "fromfile = second\n");
  ::setenv("TARNBECK_SETTINGS_FILE", file.c_str(), 1);
  ReloadSettings();
  // Blanks around the value and the carriage return are cut off.
  EXPECT_EQ(GetSettingOr("TestValue", u"?"), u"from file");
  // Only the first "=" divides name from value; later ones belong to the value.
  EXPECT_EQ(GetSettingOr("OtherValue", u"?"), u"x=y") << "names without regard to case";
  EXPECT_EQ(GetSettingOr("FromFile", u"?"), u"second") << "the later line wins";
  EXPECT_FALSE(GetSetting("Nameless").has_value());
  EXPECT_FALSE(GetSetting("Not").has_value());
  // The environment comes first.
  ::setenv("TARNBECK_TEST_VALUE", "from env", 1);
  ReloadSettings();
  EXPECT_EQ(GetSettingOr("TestValue", u"?"), u"from env");
}

TEST_F(SettingsTest, MissingNamedFileGivesNothing) {
  ::setenv("TARNBECK_SETTINGS_FILE", (dir_ / "absent.conf").c_str(), 1);
  ReloadSettings();
  // A named file that does not exist is passed over without an error.
  EXPECT_FALSE(GetSetting("TestValue").has_value());
}

TEST_F(SettingsTest, ConfInTheWorkingDirectory) {
  WriteFile("tarnbeck.conf", "TestValue = here\n");
  fs::path previous = fs::current_path();
  fs::current_path(dir_);
  ReloadSettings();
  // The value is read while the folder is current and checked only after the way back, so a failed
  // check cannot leave later tests in a folder that TearDown removes.
  std::u16string value = GetSettingOr("TestValue", u"?");
  fs::current_path(previous);
  EXPECT_EQ(value, u"here");
}

// The value is trimmed and compared without regard to case. Whatever is not US, such as "FR" or an
// empty value, gives the UK style.
TEST_F(SettingsTest, RegionalStyleFromTheSetting) {
  struct Case {
    const char* value;  // nullptr: unset
    RegionalStyle style;
  } cases[] = {
      {nullptr, RegionalStyle::kUK}, {"UK", RegionalStyle::kUK}, {"US", RegionalStyle::kUS}, {"us", RegionalStyle::kUS},
      {" US ", RegionalStyle::kUS},  {"FR", RegionalStyle::kUK}, {"", RegionalStyle::kUK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv("TARNBECK_REGIONAL_STYLE", c.value, 1);
    } else {
      ::unsetenv("TARNBECK_REGIONAL_STYLE");
    }
    ReloadSettings();
    EXPECT_EQ(CurrentRegionalStyle(), c.style);
  }
  // The override wins over the setting until cleared, on this thread only.
  ::setenv("TARNBECK_REGIONAL_STYLE", "US", 1);
  ReloadSettings();
  SetRegionalStyleOverride(RegionalStyle::kUK);
  EXPECT_EQ(CurrentRegionalStyle(), RegionalStyle::kUK);
  // Starts as the UK style, so the US result below must have been written by the other thread.
  RegionalStyle other_thread = RegionalStyle::kUK;
  std::thread([&] { other_thread = CurrentRegionalStyle(); }).join();
  EXPECT_EQ(other_thread, RegionalStyle::kUS);
  ClearRegionalStyleOverride();
  EXPECT_EQ(CurrentRegionalStyle(), RegionalStyle::kUS);
}

TEST_F(SettingsTest, ConcurrentReadsAndReloads) {
  ::setenv("TARNBECK_TEST_VALUE", "shared", 1);
  ReloadSettings();
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (GetSettingOr("TestValue", u"") != u"shared") ++wrong;
      }
    });
  }
  // The variable keeps its value while the threads run, so each read must give "shared". A reload
  // that let a reader see a half-filled or emptied cache would be counted in `wrong`.
  for (int i = 0; i < 200; ++i) ReloadSettings();
  // Joining comes before the count is read and before TearDown changes the environment the readers
  // use.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tarnbeck
