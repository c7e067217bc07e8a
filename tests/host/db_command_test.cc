// The db commands' messages: each failure names the file and what to do and keeps the number; a
// connection string is taken for its Data Source and its password is never printed.
#include "host/db_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace tarnbeck::host {
namespace {

// Matching ignores case (Password, PWD, pwd, Pwd) but needs the whole key name, so "Passwords" is
// left as it stands. The mask replaces everything between the equals sign and the semicolon that
// ends the value, spaces included: `Password = "quoted;value" ;UID=a` becomes `Password
// =****;UID=a`. A semicolon inside braces or quotes does not end a value; stopping there would
// print the rest of the password. An empty value is masked too, and text with no such key comes
// back unchanged.
TEST(MaskPasswordsTest, HidesEveryPasswordValue) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"Provider=SQLite;Data Source=/srv/m.db;Password=secret", "Provider=SQLite;Data Source=/srv/m.db;Password=****"},
      {"Driver=SQL Server;server=db1;uid=web;pwd=s3cret;database=members;",
       "Driver=SQL Server;server=db1;uid=web;pwd=****;database=members;"},
      {"DSN=m;PWD={semi;colon};UID=a", "DSN=m;PWD=****;UID=a"},
      {"DSN=m; Password = \"quoted;value\" ;UID=a", "DSN=m; Password =****;UID=a"},
      {"DSN=m;Pwd=", "DSN=m;Pwd=****"},
      {"DSN=m;Passwords=kept", "DSN=m;Passwords=kept"},
      {"/srv/tarnbeck/members.db", "/srv/tarnbeck/members.db"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MaskPasswords(c.text), c.masked);
  }
}

// What one command returned and wrote. The two streams are kept apart so that a test can require
// one of them to be empty.
struct Outcome {
  int code;
  std::string out, err;
};

// Runs the command with string streams in place of the console. Without `force`, a file that
// already exists must be refused.
Outcome Init(const std::string& path, bool force = false) {
  std::ostringstream out, err;
  const int code = RunDbInit(path, false, force, out, err);
  return {code, out.str(), err.str()};
}

Outcome Check(const std::string& path) {
  std::ostringstream out, err;
  const int code = RunDbCheck(path, out, err);
  return {code, out.str(), err.str()};
}

TEST(DbInitMessagesTest, NameTheFileAndWhatToDo) {
  testing::TempDir dir;
  const std::string d = dir.path();
  // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
  // any command looks at the file.
  std::ofstream(d + "/taken.db") << "something";
  // Mode 0555 lets the folder be entered and listed but not written. It goes back to 0755 at the
  // end, so that a file created there by mistake could still be deleted.
  ASSERT_EQ(::mkdir((d + "/locked").c_str(), 0555), 0);
  struct Case {
    const char* name;
    // Owned strings, because the paths are joined to the temporary folder's name at run time and a
    // plain pointer would outlive the joined text.
    std::string argument;
    std::string err;
  };
  // A missing folder and a missing Data Source share error 76, so the wording has to tell them
  // apart. The driver case repeats unixODBC's own text and therefore depends on that driver
  // manager.
  const Case cases[] = {
      {"no folder", d + "/none/m.db",
       "tarnbeck db init: cannot create " + d + "/none/m.db: the folder " + d +
           "/none does not exist (create it, or name a file in a folder that exists) (error 76)\n"},
      {"a file exists", d + "/taken.db",
       "tarnbeck db init: cannot create " + d +
           "/taken.db: the file already exists (use --force to replace it) (error "
           "58)\n"},
      // A server's string goes to the server (tests/pg): here one whose driver is not installed.
      {"a server without its driver", "Driver={No Such Driver};Server=db1;Uid=web;Pwd=s3cret",
       "tarnbeck db init: cannot create the tables in Driver={No Such Driver};Server=db1;Uid=web;Pwd=****: "
       "[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found (SQLSTATE 01000) (error "
       "-2147467259)\n"},
      {"no Data Source", "Provider=SQLite;Password=s3cret",
       "tarnbeck db init: Provider=SQLite;Password=**** names no Data Source (add Data Source=PATH) (error 76)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Init(c.argument);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    // Compares the whole text, final newline included, so a password left anywhere in it would
    // fail the test.
    EXPECT_EQ(outcome.err, c.err);
  }
  // A folder this user may not write (root may write any: the message is then not reached).
  if (::geteuid() != 0) {
    // The folder exists here, so the number is 75 and not the 76 of a missing one.
    EXPECT_EQ(Init(d + "/locked/m.db").err, "tarnbeck db init: cannot create " + d + "/locked/m.db: the folder " + d +
                                                "/locked cannot be written (Permission denied; choose a folder you can "
                                                "write) (error 75)\n");
  }
  ::chmod((d + "/locked").c_str(), 0755);
}

// The site's connection string works as the path, and what is printed holds no password.
TEST(DbInitMessagesTest, AConnectionStringNamesTheFileAndHidesItsPassword) {
  testing::TempDir dir;
  const std::string path = dir.File("m.db");
  const std::string connection = "Provider=SQLite;Data Source=" + path + ";Password=s3cret";
  Outcome outcome = Init(connection);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "created " + path + "\n");
  // The first call left a file at this path, so without force this one would end with error 58, as
  // taken.db does above.
  outcome = Init(connection, /*force=*/true);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "created " + path + "\n");
  // Check accepts the same connection string and prints only the path taken from it.
  EXPECT_EQ(Check(connection).out, path + ": ok\n");
}

TEST(DbCheckMessagesTest, NameTheFileAndWhatToDo) {
  testing::TempDir dir;
  const std::string d = dir.path();
  // Opening the stream for output is enough to create the file, with zero bytes in it.
  std::ofstream(d + "/empty.db");
  // Not empty, so it has to be turned down for its contents and not for its size.
  std::ofstream(d + "/notes.txt") << "these are not the members\n";
  struct Case {
    const char* name;
    std::string path;
    std::string err;
  };
  // All four cases carry the same number, so only the words before it tell the user which problem
  // was met.
  const Case cases[] = {
      {"no such file", d + "/none.db",
       "tarnbeck db check: cannot check " + d +
           "/none.db: there is no such file (give the path of an existing "
           "database, made by `tarnbeck db init`) (error -2147467259: unable to open database file (" +
           d + "/none.db))\n"},
      {"a folder", d,
       "tarnbeck db check: cannot check " + d +
           ": it is a folder, not a database file (error -2147467259: unable to "
           "open database file (" +
           d + "))\n"},
      {"an empty file", d + "/empty.db",
       "tarnbeck db check: cannot check " + d +
           "/empty.db: the file is empty (make a database with `tarnbeck db "
           "init`) (error -2147467259: file is not a database (an empty file: " +
           d + "/empty.db))\n"},
      {"another program's file", d + "/notes.txt",
       "tarnbeck db check: cannot check " + d +
           "/notes.txt: it is not a membership database, or it cannot be opened "
           "(error -2147467259: file is not a database)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Check(c.path);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
  }
}

}  // namespace
}  // namespace tarnbeck::host
