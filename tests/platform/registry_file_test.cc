// The registry stand-in: the registry editor's text format in its encodings, the refusal of
// malformed files with the line, and the open and query functions over the file named by the
// setting RegistryFile.
#include "platform/registry_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::platform {
namespace {

// Writes the byte order mark FF FE and then each unit low byte first, so U+20AC comes out as AC
// 20. Surrogates are written unit by unit, with no pairing needed.
std::string Utf16le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Binary mode keeps the "\r\n" ends as given, and truncation drops a longer earlier content. The
// stream closes on return, so the bytes are in the file before the next query reads it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::u16string TextOf(const Registry& registry, std::u16string_view key, std::u16string_view name) {
  const RegValue* value = registry.Find(key, name);
  return value == nullptr ? u"<none>" : value->Text();
}

// The last key uses the short root HKCR and sits below a CLSID key that has no line of its own, so
// the parser must both map the root and create the parent. "Bytes" goes on over a line end through
// its trailing backslash.
const std::u16string kExport =
    u"Windows Registry Editor Version 5.00\r\n"
    u"\r\n"
    u"[HKEY_CLASSES_ROOT\\Word.Application]\r\n"
    u"@=\"Microsoft Word Application\"\r\n"
    u"\r\n"
    u"[HKEY_CLASSES_ROOT\\Word.Application\\CLSID]\r\n"
    u"@=\"{000209FF-0000-0000-C000-000000000046}\"\r\n"
    u"\r\n"
    u"; a comment\r\n"
    u"[HKCR\\CLSID\\{000209FF-0000-0000-C000-000000000046}\\LocalServer32]\r\n"
    u"@=\"C:\\\\Program Files\\\\Office\\\\WINWORD.EXE /automation\"\r\n"
    u"\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    u"\"Number\"=dword:0000002a\r\n"
    u"\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    u"\"Bytes\"=hex:01,02,\\\r\n"
    u"  03,04\r\n"
    u"\"Caf\u00E9\"=\"\u20AC\"\r\n";

TEST(RegistryParse, TheExportFormatInEachEncoding) {
  // UTF-16 with its mark, UTF-8 without one and UTF-8 with one must all give the same registry.
  const std::string encodings[] = {Utf16le(kExport), ToUtf8(kExport), "\xEF\xBB\xBF" + ToUtf8(kExport)};
  for (const std::string& bytes : encodings) {
    SCOPED_TRACE(bytes.size());
    Registry registry = Registry::Parse(bytes, "test.reg");
    const std::u16string server = u"HKEY_CLASSES_ROOT\\CLSID\\{000209FF-0000-0000-C000-000000000046}\\LocalServer32";
    // Keys are found without regard to case, and the file's HKCR answers to the full root name.
    EXPECT_EQ(TextOf(registry, u"HKEY_CLASSES_ROOT\\word.application\\clsid", u""),
              u"{000209FF-0000-0000-C000-000000000046}");
    EXPECT_EQ(TextOf(registry, server, u""), u"C:\\Program Files\\Office\\WINWORD.EXE /automation");
    EXPECT_EQ(TextOf(registry, server, u"quote"), u"say \"hi\"");
    // The file has the name with a small U+00E9, so ignoring case in value names reaches beyond
    // ASCII.
    EXPECT_EQ(TextOf(registry, server, u"CAF\u00C9"), u"\u20AC");
    // The eight bytes are the units of "%A%" and a terminating zero. The text comes back without
    // the zero and with the percent signs unexpanded.
    EXPECT_EQ(TextOf(registry, server, u"Expand"), u"%A%");
    EXPECT_EQ(registry.Find(server, u"Expand")->type, RegType::kExpandSz);
    // A dword is kept as four bytes, lowest first: 0x2a is 42, 0, 0, 0.
    EXPECT_EQ(registry.Find(server, u"Number")->data, (std::vector<uint8_t>{42, 0, 0, 0}));
    EXPECT_EQ(registry.Find(server, u"Bytes")->data, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(registry.HasKey(u"HKEY_CLASSES_ROOT\\CLSID"));  // parents are created
    // Export and parse again: the same keys and values.
    Registry again = Registry::Parse(registry.Export(), "again.reg");
    EXPECT_EQ(again.key_count(), registry.key_count());
    EXPECT_EQ(TextOf(again, server, u"Quote"), u"say \"hi\"");
    EXPECT_EQ(again.Find(server, u"Bytes")->data, (std::vector<uint8_t>{1, 2, 3, 4}));
  }
  // The older header and code-page text.
  Registry old = Registry::Parse("REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"caf\xE9\"\r\n", "old.reg");
  // The single byte E9 is not valid UTF-8. Under the REGEDIT4 header it is read through the code
  // page and gives U+00E9.
  EXPECT_EQ(TextOf(old, u"HKEY_CLASSES_ROOT\\A", u""), u"caf\u00E9");
}

TEST(RegistryParse, RemovalsOfKeysAndValues) {
  // Lines apply in file order, so a removal acts on what came before it. Removing a\b takes A\B
  // and A\B\C with it whatever the case, but A\Bx stays: sharing the leading characters does not
  // make it a subkey.
  Registry registry = Registry::Parse(ToUtf8(u"Windows Registry Editor Version 5.00\n"
                                             u"[HKCR\\A\\B\\C]\n@=\"c\"\n[HKCR\\A\\Bx]\n@=\"bx\"\n"
                                             u"[HKCR\\A]\n\"v\"=\"1\"\n\"w\"=\"2\"\n\"v\"=-\n"
                                             u"[-HKCR\\a\\b]\n"),
                                      "r.reg");
  EXPECT_FALSE(registry.HasKey(u"HKEY_CLASSES_ROOT\\A\\B"));
  EXPECT_FALSE(registry.HasKey(u"HKEY_CLASSES_ROOT\\A\\B\\C"));
  EXPECT_TRUE(registry.HasKey(u"HKEY_CLASSES_ROOT\\A\\Bx"));
  EXPECT_EQ(TextOf(registry, u"HKEY_CLASSES_ROOT\\A", u"v"), u"<none>");
  EXPECT_EQ(TextOf(registry, u"HKEY_CLASSES_ROOT\\A", u"w"), u"2");
  EXPECT_EQ(registry.key_count(), 3u);  // the root, A and A\Bx
}

TEST(RegistryParse, MalformedFilesNameTheLine) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"", u"is empty"},
      {std::string("\x00\x01\x02garbage", 10), u"line 1: does not start with a registry editor header"},
      {header + "\"a\"=\"b\"\r\n", u"line 2: a value comes before the first key"},
      {header + "[HKEY_NOWHERE\\A]\r\n", u"line 2: the key 'HKEY_NOWHERE\\A' has no known root"},
      {header + "[HKCR\\A\\\\B]\r\n", u"line 2: the key 'HKCR\\A\\\\B' has an empty name"},
      {header + "[HKCR\\A\r\n", u"line 2: a key line does not end in ']'"},
      {header + "[HKCR\\A]\r\n\"open=\"x\"\r\n", u"line 3: a value name is not followed by '='"},
      {header + "[HKCR\\A]\r\n\"unclosed\r\n", u"line 3: a quoted name or text is not closed"},
      {header + "[HKCR\\A]\r\n@=dword:123456789\r\n", u"line 3: a dword value needs one to eight hexadecimal digits"},
      {header + "[HKCR\\A]\r\n@=hex:0g\r\n", u"line 3: hexadecimal bytes are malformed"},
      {header + "[HKCR\\A]\r\n@=hex:01,\\\r\n", u"line 3: a continued value ends the file"},
      {header + "[HKCR\\A]\r\n@=\"x\" junk\r\n", u"line 3: unexpected text after a value"},
      {header + "[HKCR\\A]\r\n@=\r\n", u"line 3: a value has no data"},
      {header + "[HKCR\\A]\r\nplain\r\n", u"line 3: not a key, a value or a comment"},
      {header + "[-HKCR\\A]\r\n@=\"x\"\r\n", u"line 3: a value follows a removed key"},
      {header + "[HKCR\\" + std::string(256, 'k') + "]\r\n", u"has a name longer than 255 characters"},
      {header + "[HKCR" +
           [] {
             // One level more than the 512 allowed below the root.
             std::string deep;
             for (int i = 0; i < 513; ++i) deep += "\\k";
             return deep;
           }() +
           "]\r\n",
       u"has more than 512 levels"},
      {header + "[HKCR\\A]\r\n\"" + std::string(16384, 'n') + "\"=\"x\"\r\n", u"a value name is longer than 16383"},
  };
  for (const Case& c : cases) {
    // The header with its line end takes 38 characters, so 60 still show the start of the faulty
    // line without printing the very long names.
    SCOPED_TRACE(c.bytes.substr(0, 60));
    try {
      // The second argument is only a label for messages here; no file of that name is opened.
      Registry::Parse(c.bytes, "bad.reg");
      ADD_FAILURE() << "parsed";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::kPathFileAccess);
      EXPECT_NE(error.description().find(u"registry file 'bad.reg'"), std::u16string::npos);
      EXPECT_NE(error.description().find(c.expected), std::u16string::npos) << ToUtf8(error.description());
    }
  }
  // One byte over the size limit is refused.
  EXPECT_THROW(Registry::Parse(std::string(kMaxRegistryFileBytes + 1, ' '), "big.reg"), Error);
}

// Points the setting at a path in a fresh temporary folder. The file itself does not exist until a
// test writes it, which lets a test begin with the missing-file case.
class RegistryFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("classes.reg");
    ::setenv("TARNBECK_REGISTRY_FILE", path_.c_str(), 1);
    // Settings are cached, so a changed variable counts only after a reload.
    ReloadSettings();
  }
  void TearDown() override {
    ::unsetenv("TARNBECK_REGISTRY_FILE");
    ReloadSettings();
  }
  // The default value of a key below HKEY_CLASSES_ROOT through the stand-in functions, with a
  // buffer of `size` bytes; the result code in `result`.
  std::string Query(std::string_view subkey, std::string_view name, uint32_t size, long& result) {
    // The returned string has three meanings, so callers check `result` as well: empty when the
    // key did not open, the value's bytes on success, and the byte count as decimal digits when
    // the query failed.
    RegKeyHandle key;
    result = RegOpenClassesRootKey(subkey, key);
    if (result != kErrorSuccess) return {};
    std::string buffer(size, '\0');
    // Goes in as the buffer's size and comes back as the size used or, when the buffer is too
    // small, the size needed.
    uint32_t count = size;
    result = RegQueryValueEx(key, name, nullptr, buffer.data(), &count);
    RegCloseKey(key);
    return result == kErrorSuccess ? buffer.substr(0, count) : std::to_string(count);
  }

  testing::TempDir dir_;
  std::string path_;
};

TEST_F(RegistryFunctions, OpenAndQueryOverTheFile) {
  long result = 0;
  // No file: an empty registry.
  EXPECT_EQ(Query("A", "", 1024, result), "");
  // A missing file is no error in itself: the key is simply not found.
  EXPECT_EQ(result, kErrorFileNotFound);

  WriteAll(path_, ToUtf8(u"Windows Registry Editor Version 5.00\r\n"
                         u"[HKEY_CLASSES_ROOT\\A]\r\n@=\"caf\u00E9 \u03A9\"\r\n\"Long\"=\"" +
                         std::u16string(1100, u'x') +
                         u"\"\r\n"
                         u"[HKEY_CURRENT_USER\\Software\\Classes\\User.Only]\r\n@=\"user\"\r\n"
                         u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Machine.Only]\r\n@=\"machine\"\r\n"));
  // Code-page text with its terminating zero; characters the code page lacks become "?".
  EXPECT_EQ(Query("a", "", 1024, result), std::string("caf\xE9 ?\0", 7));
  EXPECT_EQ(result, kErrorSuccess);
  // Too long for the buffer: more data, with the size needed.
  EXPECT_EQ(Query("A", "Long", 1024, result), "1101");
  // The 1100 characters and the terminating zero need 1101 bytes, more than the 1024 offered.
  EXPECT_EQ(result, kErrorMoreData);
  // For an absent value the count stays as it was passed in.
  EXPECT_EQ(Query("A", "Absent", 1024, result), "1024");
  EXPECT_EQ(result, kErrorFileNotFound);
  // The classes root also shows what is registered under Software\Classes of the current user and
  // of the local machine.
  EXPECT_EQ(Query("User.Only", "", 64, result), std::string("user\0", 5));
  EXPECT_EQ(Query("Machine.Only", "", 64, result), std::string("machine\0", 8));
  EXPECT_EQ(Query("Nowhere", "", 64, result), "");
  EXPECT_EQ(result, kErrorFileNotFound);

  // A changed file is read again.
  WriteAll(path_, "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=\"changed, and longer than before\"\r\n");
  // The 31 characters and their zero make 32 bytes. No reload of the settings is needed, since the
  // path is the same and only the content changed.
  EXPECT_EQ(Query("A", "", 1024, result), std::string("changed, and longer than before\0", 32));
}

TEST_F(RegistryFunctions, ProcessRegistrationsComeFirst) {
  WriteAll(path_, "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\Own.Test.Key]\r\n@=\"from the file\"\r\n\"Other\"=\"file\"\r\n");
  Registry own;
  // The process registers only the default value, while the file holds both values of the same
  // key.
  own.SetValue(u"HKEY_CLASSES_ROOT\\Own.Test.Key", u"", RegValue::String(u"registered"));
  AddProcessRegistrations(own);
  long result = 0;
  EXPECT_EQ(Query("own.test.key", "", 64, result), std::string("registered\0", 11));
  // Precedence goes value by value: a key registered by the process does not hide the file's other
  // values under it.
  EXPECT_EQ(Query("own.test.key", "Other", 64, result), std::string("file\0", 5));
}

TEST_F(RegistryFunctions, MalformedAndUnusableFilesRaise) {
  WriteAll(path_, "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=oops\r\n");
  RegKeyHandle key;
  try {
    // A file that cannot be parsed raises an error here instead of returning a result code, unlike
    // a missing key.
    RegOpenClassesRootKey("A", key);
    ADD_FAILURE() << "opened";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kPathFileAccess);
    EXPECT_NE(error.description().find(u"line 3"), std::u16string::npos) << ToUtf8(error.description());
  }
  ::setenv("TARNBECK_REGISTRY_FILE", dir_.path().c_str(), 1);
  ReloadSettings();
  // The setting now names a folder. That raises too, whereas a path with nothing there counts as
  // an empty registry.
  EXPECT_THROW(RegOpenClassesRootKey("A", key), Error);
}

}  // namespace
}  // namespace tarnbeck::platform
