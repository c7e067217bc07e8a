// Profile files: lookups as the Windows profile functions make them, writes that change only the
// lines concerned, and the refusals of names and files that cannot be used.
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"

namespace tarnbeck::platform {
namespace {

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before
// the next call reads it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Calls the buffer-based function and returns the text as a string. An Error passes through to the
// caller, which lets ErrorNumber wrap this helper.
std::string Get(const std::string& file, std::string_view section, std::string_view key, std::string_view fallback = "",
                uint32_t size = 2048) {
  // The filler is not zero, so the check below passes only if the call itself wrote the
  // terminator.
  std::string buffer(size, '\x7f');
  uint32_t count = GetPrivateProfileString(section, key, fallback, buffer.data(), size, file);
  // With size 0 there is no room even for a terminator, and buffer[count] would not be part of the
  // result.
  if (size > 0) {
    EXPECT_EQ(buffer[count], '\0');
  }
  return buffer.substr(0, count);
}

// Returns 0 when the call succeeds. Exceptions of other types are not caught and fail the test.
int32_t ErrorNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.number();
  }
  return 0;
}

// Names in the temporary folder, no file left behind but the profile itself.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Holds one example of each reading rule: a space after a value, an indented key, both kinds of
// quotes, comment lines, and a second [mail] that differs from the first only in case.
const std::string kSample =
    "; settings of the site\r\n"
    "[Mail]\r\n"
    "Server = smtp.example.org \r\n"
    "  Port=25\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "\r\n"
    "; paths\r\n"
    "[Paths]\r\n"
    "Root=C:\\site\r\n"
    "[mail]\r\n"
    "Server=second\r\n";

// Spaces around names and values are dropped, and one pair of quotes is removed while the spaces
// inside it stay. A search ends with its section: Server is not found in [Paths] although [mail]
// follows with one.
TEST(ProfileRead, LookupRules) {
  testing::TempDir dir;
  const std::string file = dir.File("site.ini");
  WriteAll(file, kSample);
  struct Case {
    std::string section, key, fallback, expected;
  };
  const Case cases[] = {
      {"Mail", "Server", "", "smtp.example.org"},
      {"MAIL", "server", "", "smtp.example.org"},  // the first section of the name wins
      {" Mail ", " Port ", "", "25"},
      {"Mail", "Quoted", "", "  padded  "},
      {"Mail", "Single", "", "x"},
      {"Paths", "Root", "", "C:\\site"},
      {"Paths", "Server", "none", "none"},
      {"Mail", "Absent", "fallback  ", "fallback"},  // trailing spaces of the default go
      {"Mail", "Absent", "", ""},
      {"Absent", "Server", "d", "d"},
      {"Mail", "; settings of the site", "d", "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    EXPECT_EQ(Get(file, c.section, c.key, c.fallback), c.expected);
  }
}

// The count leaves out the terminator, so a buffer of 2048 holds at most 2047 characters and one
// of 5 cuts the value to "vvvv". Size 1 leaves room for the terminator alone, and size 0 writes
// nothing.
TEST(ProfileRead, BufferLimitsTheCount) {
  testing::TempDir dir;
  const std::string file = dir.File("long.ini");
  WriteAll(file, "[s]\nk=" + std::string(3000, 'v') + "\n");
  EXPECT_EQ(Get(file, "s", "k").size(), 2047u);
  EXPECT_EQ(Get(file, "s", "k", "", 5), "vvvv");
  EXPECT_EQ(Get(file, "s", "k", "", 1), "");
  char untouched = 'z';
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", &untouched, 0, file), 0u);
  EXPECT_EQ(untouched, 'z');
  // The default is cut to the buffer in the same way as a stored value.
  EXPECT_EQ(Get(file, "s", "absent", std::string(3000, 'd')).size(), 2047u);
}

TEST(ProfileRead, MissingEmptyAndBinaryFiles) {
  testing::TempDir dir;
  EXPECT_EQ(Get(dir.File("missing.ini"), "s", "k", "d"), "d");
  // A missing folder also yields the default when reading, while writing into one is an error.
  EXPECT_EQ(Get(dir.File("missing/inside.ini"), "s", "k", "d"), "d");
  WriteAll(dir.File("empty.ini"), "");
  EXPECT_EQ(Get(dir.File("empty.ini"), "s", "k", "d"), "d");
  // Random bytes with zeros, stray brackets and no line ends: whatever parses, nothing breaks.
  std::mt19937 random(5);
  // The generator has a fixed seed, so every run tries the same files.
  for (int round = 0; round < 50; ++round) {
    std::string bytes(1 + random() % 600, '\0');
    // The literal holds nine characters, its embedded zero included, so the index 0 to 8 stops
    // short of the closing terminator.
    for (char& b : bytes) b = "[]=;\r\n\0ab"[random() % 9];
    WriteAll(dir.File("binary.ini"), bytes);
    // The result depends on the random bytes and is not checked; the call just has to return.
    // After the write, however, the value must read back from any such file.
    Get(dir.File("binary.ini"), "a", "b");
    WritePrivateProfileString("a", "b", "c", dir.File("binary.ini"));
    EXPECT_EQ(Get(dir.File("binary.ini"), "a", "b"), "c");
  }
  // A value ends at a zero byte, as a C string does.
  WriteAll(dir.File("zero.ini"), std::string("[s]\nk=ab\0cd\n", 12));
  EXPECT_EQ(Get(dir.File("zero.ini"), "s", "k"), "ab");
}

TEST(ProfileRead, FilesThatCannotBeRead) {
  testing::TempDir dir;
  EXPECT_EQ(ErrorNumber([&] { Get("", "s", "k"); }), err::kInvalidArgument);
  // The length is given explicitly so that the path really contains the zero byte; a plain literal
  // would end there and be empty.
  EXPECT_EQ(ErrorNumber([&] { Get(std::string("\0x", 2), "s", "k"); }), err::kInvalidArgument);
  EXPECT_EQ(ErrorNumber([&] { Get(dir.path(), "s", "k"); }), err::kPathFileAccess);
  // Larger than a profile file may be (a sparse file: no disk used).
  const std::string huge = dir.File("huge.ini");
  WriteAll(huge, "[s]\nk=v\n");
  // Extends the file to one byte over the limit. The assertion stops the test here on failure, as
  // the checks below would otherwise run on a small valid file.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxProfileFileBytes) + 1), 0);
  try {
    Get(huge, "s", "k");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kPathFileAccess);
    EXPECT_NE(error.description().find(u"64 MiB"), std::u16string::npos);
  }
  // A write has to read the old content first, so the same limit applies, and the file must keep
  // its size.
  EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString("s", "k", "v", huge); }), err::kPathFileAccess);
  EXPECT_EQ(std::filesystem::file_size(huge), kMaxProfileFileBytes + 1);
}

// The steps build on each other: each one starts from the file the previous one left, so their
// order matters.
TEST(ProfileWrite, ChangesOnlyTheLinesConcerned) {
  testing::TempDir dir;
  const std::string file = dir.File("site.ini");
  struct Step {
    const char* what;
    // A key without a value removes that key; neither key nor value removes the whole section. An
    // empty string is different from an absent value and is stored as "Root=".
    std::optional<std::string> section, key, value;
    std::string expected;
  };
  // The sample is cut into pieces around the first Server line, so that each expected file can be
  // put together from the parts that must stay byte for byte.
  const std::string head = "; settings of the site\r\n[Mail]\r\n";
  const std::string mail_rest = "  Port=25\r\nQuoted=\"  padded  \"\r\nSingle='x'\r\n\r\n; paths\r\n";
  const std::string paths = "[Paths]\r\nRoot=C:\\site\r\n";
  const std::string second = "[mail]\r\nServer=second\r\n";
  // A section reaches up to the next header. Removing [Mail] therefore also takes the "; paths"
  // comment above [Paths], and removing [mail] takes the blank line above [New].
  const Step steps[] = {
      {"replace a value: the stored key name stays", "MAIL", "server", "mx.example.org",
       head + "Server=mx.example.org\r\n" + mail_rest + paths + second},
      {"add a key after the section's last entry", "paths", "Log", "on",
       head + "Server=mx.example.org\r\n" + mail_rest + paths + "Log=on\r\n" + second},
      {"add a section at the end", "New", "a", "1",
       head + "Server=mx.example.org\r\n" + mail_rest + paths + "Log=on\r\n" + second + "\r\n[New]\r\na=1\r\n"},
      {"remove a key from every section of the name", "Mail", "Server", std::nullopt,
       head + mail_rest + paths + "Log=on\r\n" + "[mail]\r\n" + "\r\n[New]\r\na=1\r\n"},
      {"remove an absent key: nothing changes", "Mail", "Absent", std::nullopt,
       head + mail_rest + paths + "Log=on\r\n" + "[mail]\r\n" + "\r\n[New]\r\na=1\r\n"},
      {"remove sections with every line up to the next section", "MAIL", std::nullopt, std::nullopt,
       "; settings of the site\r\n" + paths + "Log=on\r\n" + "[New]\r\na=1\r\n"},
      {"an empty value is a value", "Paths", "Root", "",
       "; settings of the site\r\n[Paths]\r\nRoot=\r\nLog=on\r\n[New]\r\na=1\r\n"},
  };
  WriteAll(file, kSample);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The views point into the strings of the step, which outlives the call.
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    if (step.key) key = *step.key;
    if (step.value) value = *step.value;
    WritePrivateProfileString(*step.section, key, value, file);
    // The whole file is compared, so a change to spacing, quotes or line ends elsewhere would
    // show.
    EXPECT_EQ(ReadAll(file), step.expected);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"site.ini"});
}

TEST(ProfileWrite, NewFilesAndLineEnds) {
  testing::TempDir dir;
  // A new file gets CR LF lines; removing from a missing file creates nothing.
  WritePrivateProfileString("s", "k", std::nullopt, dir.File("none.ini"));
  // Both kinds of removal are tried, and neither may leave even an empty file.
  WritePrivateProfileString("s", std::nullopt, std::nullopt, dir.File("none.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.ini")));
  WritePrivateProfileString("Sec", "Key", "Value", dir.File("new.ini"));
  EXPECT_EQ(ReadAll(dir.File("new.ini")), "[Sec]\r\nKey=Value\r\n");
  // A file with LF lines keeps them; a last line without a break gets one before the new section.
  WriteAll(dir.File("lf.ini"), "[a]\nx=1");
  // The last line has no break, so one must be added first; otherwise the result would be
  // "x=1y=2".
  WritePrivateProfileString("a", "y", "2", dir.File("lf.ini"));
  EXPECT_EQ(ReadAll(dir.File("lf.ini")), "[a]\nx=1\ny=2\n");
  // A new section is set apart by a blank line when there is content before it; the new file above
  // starts directly with its header.
  WritePrivateProfileString("b", "z", "3", dir.File("lf.ini"));
  EXPECT_EQ(ReadAll(dir.File("lf.ini")), "[a]\nx=1\ny=2\n\n[b]\nz=3\n");
  // Writing into a folder that does not exist fails with the file's error.
  EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString("s", "k", "v", dir.File("absent/x.ini")); }),
            err::kPathFileAccess);
}

TEST(ProfileWrite, KeepsModeAndFollowsLinks) {
  testing::TempDir dir;
  const std::string file = dir.File("real.ini");
  WriteAll(file, "[s]\r\nk=1\r\n");
  // Set explicitly because the mode of a newly created file depends on the umask.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // A relative link target is resolved from the folder of the link, so this points to the file
  // beside it.
  ASSERT_EQ(::symlink("real.ini", dir.File("link.ini").c_str()), 0);
  WritePrivateProfileString("s", "k", "2", dir.File("link.ini"));
  // If the write had replaced the link itself, it would now be a regular file and real.ini would
  // still hold k=1.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
  EXPECT_EQ(ReadAll(file), "[s]\r\nk=2\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask leaves out the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A FIFO (or any file that is not a regular file) is refused at once, without waiting for a writer at
// its other end, and leaves the process's other profile calls free.
TEST(ProfileFiles, AFifoIsRefusedWithoutBlocking) {
  testing::TempDir dir;
  const std::string fifo = dir.File("pipe.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // The link shows that the check applies to the file a path leads to and not just to the name
  // given.
  ASSERT_EQ(::symlink("pipe.ini", dir.File("link.ini").c_str()), 0);
  ::alarm(30);  // a call that blocks ends the test program instead of hanging it
  for (const std::string& path : {fifo, dir.File("link.ini")}) {
    SCOPED_TRACE(path);
    // Opening a FIFO for reading normally waits until some process opens it for writing, and none
    // does here.
    EXPECT_EQ(ErrorNumber([&] { Get(path, "s", "k"); }), err::kPathFileAccess);
    EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString("s", "k", "v", path); }), err::kPathFileAccess);
    // Removal takes the same path as a write and must be refused too, even though it has nothing
    // to store.
    EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString("s", std::nullopt, std::nullopt, path); }),
              err::kPathFileAccess);
  }
  ::alarm(0);
  struct stat info {};
  // lstat looks at the entry itself; a write that put a regular file in its place would show here.
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Writers in several processes take turns: every key each of them saved is in the file.
TEST(ProfileFiles, WritersInSeveralProcessesLoseNoUpdate) {
  testing::TempDir dir;
  const std::string file = dir.File("shared.ini");
  // Eight writers with 40 keys each give 320 entries in a single section. Every write reads the
  // file and stores it again, so two overlapping writers without a lock would drop one another's
  // keys.
  constexpr int kWriters = 8;
  constexpr int kKeys = 40;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Child process: it must leave through _exit, which skips destructors and the rest of the
      // test program, so that the shared folder and the test results stay with the parent.
      int failures = 0;
      for (int key = 0; key < kKeys; ++key) {
        const std::string name = "w" + std::to_string(writer) + "k" + std::to_string(key);
        // A failed expectation in the child would not reach the parent, so failures are counted
        // and reported by the exit status.
        failures += ErrorNumber([&] { WritePrivateProfileString("shared", name, std::to_string(key), file); }) != 0;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    // All writers have to finish before the file is read below. A child ended by a signal fails
    // the WIFEXITED check.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer reported a failure";
  }
  int found = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int key = 0; key < kKeys; ++key) {
      // Key w3k17 must hold "17"; a lost key reads as the empty default and is not counted.
      found += Get(file, "shared", "w" + std::to_string(writer) + "k" + std::to_string(key)) == std::to_string(key);
    }
  }
  EXPECT_EQ(found, kWriters * kKeys);
  // Whatever the writers use to take turns must not remain in the folder.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"shared.ini"});
}

// Each of these names or values would change the meaning of the file: "a=b" would read back as key
// a with value "b=v", "[k" would look like a header, ";k" like a comment, and a line break would
// split the entry.
TEST(ProfileWrite, RefusesWhatCouldNotBeReadBack) {
  testing::TempDir dir;
  const std::string file = dir.File("p.ini");
  WriteAll(file, "[s]\r\nk=1\r\n");
  struct Case {
    std::string section;
    std::optional<std::string> key, value;
  };
  const Case cases[] = {
      {"a]b", "k", "v"}, {"a\nb", "k", "v"}, {"s", "a=b", "v"},         {"s", "[k", "v"},
      {"s", ";k", "v"},  {"s", "k\r", "v"},  {"s", "k", "line\nbreak"}, {"s", "k", "cr\rreturn"},
  };
  for (const Case& c : cases) {
    // A dash stands for an absent key or value in the trace.
    SCOPED_TRACE(c.section + "/" + c.key.value_or("-") + "/" + c.value.value_or("-"));
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    if (c.key) key = *c.key;
    if (c.value) value = *c.value;
    EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString(c.section, key, value, file); }), err::kInvalidArgument);
    // The refusal has to come before the file is touched.
    EXPECT_EQ(ReadAll(file), "[s]\r\nk=1\r\n");
  }
  EXPECT_EQ(ErrorNumber([&] { WritePrivateProfileString("s", "k", "v", ""); }), err::kInvalidArgument);
}

TEST(ProfilePath, RelativeNamesInTheProfileFolder) {
  testing::TempDir dir;
  ::setenv("TARNBECK_PROFILE_FOLDER", dir.path().c_str(), 1);
  // The environment variable takes effect through this call, so it has to follow the change, both
  // here and after the variable is removed.
  ReloadSettings();
  EXPECT_EQ(ProfilePath("a.ini"), dir.path() + "/a.ini");
  EXPECT_EQ(ProfilePath("/abs/a.ini"), "/abs/a.ini");
  // The name is code-page text; on disk it is UTF-8.
  EXPECT_EQ(ProfilePath("caf\xE9.ini"), dir.path() + "/caf\xC3\xA9.ini");
  // The write resolves its file name in the same way as ProfilePath, so the bare name ends up in
  // the temporary folder.
  WritePrivateProfileString("s", "k", "v", "rel.ini");
  EXPECT_EQ(ReadAll(dir.File("rel.ini")), "[s]\r\nk=v\r\n");
  ::unsetenv("TARNBECK_PROFILE_FOLDER");
  // Restores the state for later tests in this process. Without a folder setting, a relative name
  // is returned unchanged.
  ReloadSettings();
  EXPECT_EQ(ProfilePath("a.ini"), "a.ini");
}

}  // namespace
}  // namespace tarnbeck::platform
