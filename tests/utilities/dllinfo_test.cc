// dllInfo over a registry file of the test's own and PE files built by MinGW windres: server paths
// (a local server winning), version texts by the first translation, the library's own classes, and
// the library's shared object reporting itself.
#include "tarnbeck/dllinfo.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <span>

#include "support/temp_dir.h"
#include "tarnbeck/text.h"
#include "utilities/own_registration.h"
#include "utilities/pe_builder.h"
#include "utilities/utility_test_support.h"

namespace tarnbeck {
namespace {

using testing::Call;
using testing::ErrorOf;
using testing::ScopedSetting;

// Builds small DLLs and a registry file in a temporary folder, then asks dllInfo for server paths
// and version texts by programmatic identifier. Registration records pass through RegistryText
// into the file that the RegistryFile setting names, while Dll turns resource scripts into the
// files those records point to. Tests call Register before Path or Version, since that writes the
// file. The library's own classes are checked separately, in the test program and in the shared
// object; RealPath supplies resolved paths to compare with, or an empty string on failure.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

// A registry file text with a programmatic identifier -> class identifier -> servers.
struct Registration {
  // An empty inproc or local means that no such server key is written. With both empty the
  // identifier still leads to its class identifier, but to no server.
  std::string prog_id, clsid, inproc, local;
};

// Quoted values in a registry file need a backslash before each backslash and quote: a"b is
// written as a\"b. Without this the quotes of the Test.Switches command line would end its value
// early.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Two steps are written for each record, as a lookup takes them: the identifier's CLSID key gives
// the class identifier, and the key under that gives the server as its default value (@).
std::string RegistryText(const std::vector<Registration>& registrations) {
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  for (const Registration& r : registrations) {
    text += "\r\n[HKEY_CLASSES_ROOT\\" + r.prog_id + "\\CLSID]\r\n@=\"" + r.clsid + "\"\r\n";
    if (!r.inproc.empty()) {
      text += "[HKEY_CLASSES_ROOT\\CLSID\\" + r.clsid + "\\InprocServer32]\r\n@=\"" + Escaped(r.inproc) + "\"\r\n";
    }
    if (!r.local.empty()) {
      text += "[HKEY_CLASSES_ROOT\\CLSID\\" + r.clsid + "\\LocalServer32]\r\n@=\"" + Escaped(r.local) + "\"\r\n";
    }
  }
  return text;
}

class DllInfoTest : public ::testing::Test {
 protected:
  // The file does not exist until Register writes it. info_ is a member initializer and so is
  // created before this runs, which means the setting has to be picked up after the object is
  // built.
  void SetUp() override { registry_ = std::make_unique<ScopedSetting>("RegistryFile", dir_.File("classes.reg")); }

  // A failed build is recorded without stopping, because the fatal assertions cannot be used in a
  // function that returns a value. Callers therefore check HasFailure before using the paths.
  std::string Dll(const std::string& name, const std::string& string_blocks, const std::string& translation) {
    std::string error;
    std::string path =
        testing::BuildPeDll(dir_.path(), name, testing::VersionScript(string_blocks, translation), error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
  // Truncating makes each call replace the earlier registrations. The temporary stream closes at
  // the end of the statement, so the text is on disk before the next lookup.
  void Register(const std::vector<Registration>& registrations) {
    std::ofstream(dir_.File("classes.reg"), std::ios::binary | std::ios::trunc) << RegistryText(registrations);
  }
  std::u16string Version(std::u16string prog_id) { return Call(info_, u"VersionInfo", {Variant(prog_id)}).string(); }
  std::u16string Path(std::u16string prog_id) { return Call(info_, u"DllPath", {Variant(prog_id)}).string(); }

  // Members are destroyed in reverse order: the object first, then the setting, and the folder
  // last, after the setting that names a file in it.
  testing::TempDir dir_;
  std::unique_ptr<ScopedSetting> registry_;
  std::shared_ptr<Object> info_ = CreateObject(u"tarnbeck.dllInfo");
};

TEST_F(DllInfoTest, PathsAndVersionsOfRegisteredServers) {
  using testing::StringTable;
  using testing::Translation;
  // This is an unfinished script line; each use adds the version, the closing quote and the line
  // end. VersionScript also puts the numeric version 1,2,3,4 into every DLL, so differing or empty
  // results show that the text of the string table is what counts.
  const std::string file_version = "      VALUE \"FileVersion\", \"";
  const std::string inproc =
      Dll("inproc", StringTable("040904B0", file_version + "1.2.3.4\"\n"), Translation("0x409, 1200"));
  const std::string local = Dll("local", StringTable("040904B0", file_version + "5.6\"\n"), Translation("0x409, 1200"));
  // The code page of UTF-8 (0xFDE9, above 0x7FFF) still forms the key 0409FDE9.
  const std::string utf8 = Dll("utf8", StringTable("0409FDE9", file_version + "8.0\"\n"), Translation("0x409, 65001"));
  // Two translations: the first one's table gives the text.
  const std::string two =
      Dll("two", StringTable("040704E4", file_version + "de\"\n") + StringTable("040904B0", file_version + "en\"\n"),
          Translation("0x407, 1252, 0x409, 1200"));
  // No translation block at all: the string table is there, but nothing names it, so the version
  // is empty.
  const std::string none = Dll("none", StringTable("040904B0", file_version + "1.0\"\n"), "");
  // The translation 0x407, 1200 forms the key 040704B0, while the only table is 040904B0. The
  // lookup must not fall back to that table.
  const std::string other = Dll("other", StringTable("040904B0", file_version + "1.0\"\n"), Translation("0x407, 1200"));
  const std::string no_text =
      Dll("notext", StringTable("040904B0", "      VALUE \"ProductName\", \"x\"\n"), Translation("0x409, 1200"));
  const std::string long_text =
      Dll("long", StringTable("040904B0", file_version + std::string(300, '9') + "\"\n"), Translation("0x409, 1200"));
  const std::string foreign =
      Dll("foreign", StringTable("040904B0", "      VALUE \"FileVersion\", L\"7 \\x03a9 caf\\x00e9\"\n"),
          Translation("0x409, 1200"));
  // Stops here if a DLL could not be built; otherwise empty paths would be registered and the
  // comparisons below would fail for a misleading reason.
  ASSERT_FALSE(HasFailure());
  Register({
      {"Test.Inproc", "{11111111-0000-0000-0000-000000000001}", inproc, ""},
      {"Test.Both", "{11111111-0000-0000-0000-000000000002}", inproc, local},
      {"Test.Utf8", "{11111111-0000-0000-0000-000000000003}", utf8, ""},
      {"Test.Two", "{11111111-0000-0000-0000-000000000004}", two, ""},
      {"Test.NoTranslation", "{11111111-0000-0000-0000-000000000005}", none, ""},
      {"Test.OtherLanguage", "{11111111-0000-0000-0000-000000000006}", other, ""},
      {"Test.NoFileVersion", "{11111111-0000-0000-0000-000000000007}", no_text, ""},
      {"Test.LongVersion", "{11111111-0000-0000-0000-000000000008}", long_text, ""},
      {"Test.Foreign", "{11111111-0000-0000-0000-000000000009}", foreign, ""},
      {"Test.Switches", "{11111111-0000-0000-0000-00000000000A}", "", "\"" + local + "\" /automation"},
      {"Test.Missing", "{11111111-0000-0000-0000-00000000000B}", dir_.File("absent.dll"), ""},
      {"Test.NotPe", "{11111111-0000-0000-0000-00000000000C}", dir_.File("classes.reg"), ""},
      {"Test.NoServer", "{11111111-0000-0000-0000-00000000000D}", "", ""},
  });
  struct Case {
    std::u16string prog_id;
    std::string path;
    std::u16string version;
  };
  // The path is the registered text as it stands, whether or not the file exists. Test.Switches
  // therefore returns quotes and switch too, and its version is empty because that text is not a
  // file name. Version texts are cut to 255 characters, and the omega that Windows-1252 lacks
  // becomes a question mark. Identifiers match without regard to case, and unknown or empty ones
  // give empty strings, not errors.
  const Case cases[] = {
      {u"Test.Inproc", inproc, u"1.2.3.4"},
      {u"test.inproc", inproc, u"1.2.3.4"},
      {u"Test.Both", local, u"5.6"},
      {u"Test.Utf8", utf8, u"8.0"},
      {u"Test.Two", two, u"de"},
      {u"Test.NoTranslation", none, u""},
      {u"Test.OtherLanguage", other, u""},
      {u"Test.NoFileVersion", no_text, u""},
      {u"Test.LongVersion", long_text, std::u16string(255, u'9')},
      {u"Test.Foreign", foreign, u"7 ? caf\u00E9"},
      {u"Test.Switches", "\"" + local + "\" /automation", u""},
      {u"Test.Missing", dir_.File("absent.dll"), u""},
      {u"Test.NotPe", dir_.File("classes.reg"), u""},
      {u"Test.NoServer", "", u""},
      {u"Not.Registered", "", u""},
      {u"", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.prog_id));
    EXPECT_EQ(ToUtf8(Path(c.prog_id)), c.path);
    EXPECT_EQ(ToUtf8(Version(c.prog_id)), ToUtf8(c.version));
  }
}

TEST_F(DllInfoTest, RegistryValuesPastTheBufferAreEmpty) {
  // The two lengths sit on either side of the limit: 1023 characters and a terminator fill a
  // buffer of 1024. One more gives an empty path and not a shortened one, unlike the version text,
  // which is cut.
  const std::string fits(1023, 'p');
  const std::string too_long(1024, 'p');
  Register({{"Test.Fits", "{22222222-0000-0000-0000-000000000001}", fits, ""},
            {"Test.TooLong", "{22222222-0000-0000-0000-000000000002}", too_long, ""}});
  EXPECT_EQ(ToUtf8(Path(u"Test.Fits")), fits);
  EXPECT_EQ(Path(u"Test.TooLong"), u"");
}

TEST_F(DllInfoTest, AMalformedRegistryFileIsAnError) {
  // The third line holds a value that is neither quoted nor of a known type, and the error has to
  // name that line.
  std::ofstream(dir_.File("classes.reg"))
      << "Windows Registry Editor Version 5.00\r\n[HKEY_CLASSES_ROOT\\A]\r\n@=oops\r\n";
  // The identifier asked for is not in the file, so the bad line must be reported even though it
  // has nothing to do with the lookup.
  std::optional<Error> error = ErrorOf([&] { Path(u"Word.Application"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), err::kPathFileAccess);
  EXPECT_NE(error->description().find(u"line 3"), std::u16string::npos);
  EXPECT_TRUE(ErrorOf([&] { Version(u"Word.Application"); }).has_value());
}

TEST_F(DllInfoTest, TheLibrarysOwnClassesNameItsFileAndVersion) {
  // The file may try to register a class of the library elsewhere: the library's own registration wins.
  Register({{"tarnbeck.cccheck", "{33333333-0000-0000-0000-000000000001}", "/elsewhere/fake.dll", ""}});
  const std::string own = utilities::OwnModulePath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own, RealPath("/proc/self/exe"));  // the test program holds the library here
  EXPECT_TRUE(std::regex_match(ToUtf8(dllInfo::LibraryVersion()), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
  // Every registered identifier is tried, including tarnbeck.cccheck if listed, which the file
  // above points elsewhere.
  const std::vector<std::u16string> identifiers = RegisteredIdentifiers();
  ASSERT_FALSE(identifiers.empty());
  for (const std::u16string& id : identifiers) {
    SCOPED_TRACE(ToUtf8(id));
    EXPECT_EQ(ToUtf8(Path(id)), own);
    EXPECT_EQ(Version(id), dllInfo::LibraryVersion());
  }
  EXPECT_EQ(ToUtf8(Path(u"TARNBECK.DLLINFO")), own);
  // Class identifiers do not depend on the case of the name but differ between classes. The
  // pattern below also fixes their form: upper-case hexadecimal in braces, with the version digit
  // 3 of name-based UUIDs and a variant digit of 8, 9, A or B.
  EXPECT_EQ(utilities::OwnClassId(u"tarnbeck.dllInfo"), utilities::OwnClassId(u"Tarnbeck.DllInfo"));
  EXPECT_NE(utilities::OwnClassId(u"tarnbeck.dllInfo"), utilities::OwnClassId(u"tarnbeck.cccheck"));
  EXPECT_TRUE(
      std::regex_match(ToUtf8(utilities::OwnClassId(u"tarnbeck.cccheck")),
                       std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-3[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}")));
}

// The shared object, loaded as a host loads it, answers for itself: its classes resolve to its own
// file, with the library's version. Its entry points are reached by their C++ names.
TEST(DllInfoSharedObject, ClassesResolveToTheSharedObject) {
  const std::string library = std::string(TARNBECK_BINARY_DIR) + "/src/libtarnbeck.so";
  if (!std::filesystem::exists(library)) GTEST_SKIP() << library << " is not built";
  // RTLD_NOW makes an unresolved symbol fail at this call, where dlerror can explain it, and
  // RTLD_LOCAL keeps the library's symbols from being offered to libraries loaded later.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  using CreateFn = std::shared_ptr<Object> (*)(std::u16string_view);
  using CallFn = Variant (*)(const std::shared_ptr<Object>&, std::u16string_view, CallKind, std::span<Variant>);
  // The mangled name encodes the parameter types, so a changed signature makes dlsym return null
  // and the assertion below fails. It does not encode the return type, so the alias has to be kept
  // in step with that by hand.
  auto create = reinterpret_cast<CreateFn>(
      ::dlsym(handle, "_ZN8tarnbeck12CreateObjectESt17basic_string_viewIDsSt11char_traitsIDsEE"));
  // The long number in the name is the dynamic extent of std::span on a 64-bit build. The name has
  // to be replaced whenever the parameters of CallByName change.
  auto call = reinterpret_cast<CallFn>(
      ::dlsym(handle,
              "_ZN8tarnbeck10CallByNameERKSt10shared_ptrINS_6ObjectEESt17basic_string_viewIDsSt11char_traitsIDsEENS_"
              "8CallKindESt4spanINS_7VariantELm18446744073709551615EE"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(call, nullptr);
  {
    // The path names no registry file, so the answers expected below are those of the library's
    // own registration.
    ScopedSetting registry("RegistryFile", "/nonexistent/classes.reg");
    std::shared_ptr<Object> info = create(u"tarnbeck.dllInfo");
    ASSERT_NE(info, nullptr);
    std::vector<Variant> args = {Variant(u"tarnbeck.RegEx")};
    Variant path = call(info, u"DllPath", CallKind::kMethod, args);
    // The build folder may be reached through a symbolic link, so the expected path is resolved
    // first.
    EXPECT_EQ(ToUtf8(path.string()), RealPath(library));
    Variant version = call(info, u"VersionInfo", CallKind::kMethod, args);
    // The expected version comes from the copy linked into the test program, so a shared object
    // left from a build with another version number fails here.
    EXPECT_EQ(version.string(), dllInfo::LibraryVersion());
  }
  // The library stays loaded: its registrations and thread state live to the end of the process.
}

}  // namespace
}  // namespace tarnbeck
