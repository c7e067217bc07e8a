/*
 * Checks the exception type that carries a run-time error number, a UTF-16 description and a
 * source. The description comes from the standard table unless the caller passes one, and the
 * source defaults to u"tarnbeck". what() joins number and description as UTF-8, and Raise throws
 * the same type with an optional detail appended.
 */
#include "tarnbeck/error.h"

#include <gtest/gtest.h>

#include <string>

#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

// Numbers without an entry of their own, here 0, 1000 and -1, share one general message.
TEST(Error, StandardMessages) {
  struct Case {
    int32_t number;
    const char16_t* message;
  } cases[] = {
      {5, u"Invalid procedure call or argument"},
      {6, u"Overflow"},
      {7, u"Out of memory"},
      {9, u"Subscript out of range"},
      {13, u"Type mismatch"},
      {51, u"Internal error"},
      {53, u"File not found"},
      {75, u"Path/File access error"},
      {91, u"Object variable or With block variable not set"},
      {94, u"Invalid use of Null"},
      {424, u"Object required"},
      {429, u"Cannot create object"},
      {438, u"Object doesn't support this property or method"},
      {449, u"Argument not optional"},
      {450, u"Wrong number of arguments or invalid property assignment"},
      {457, u"This key is already associated with an element of this collection"},
      {0, u"Application-defined or object-defined error"},
      {1000, u"Application-defined or object-defined error"},
      {-1, u"Application-defined or object-defined error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Error::StandardMessage(c.number), c.message);
    Error e(c.number);
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.description(), c.message);
    EXPECT_EQ(e.source(), u"tarnbeck");
    EXPECT_EQ(std::string(e.what()), std::to_string(c.number) + ": " + ToUtf8(c.message));
  }
}

TEST(Error, OwnMessageAndSource) {
  Error e(-2147217900, u"Syntax error near \u00AB", u"sqlite");
  EXPECT_EQ(e.number(), -2147217900);
  EXPECT_EQ(e.source(), u"sqlite");
  // U+00AB becomes the two bytes C2 AB in UTF-8.
  EXPECT_STREQ(e.what(), "-2147217900: Syntax error near \xC2\xAB");
  // what() has to work on a copy too, since exceptions may be copied while they are thrown and
  // caught.
  Error copy = e;
  EXPECT_STREQ(copy.what(), e.what());
}

TEST(Raise, AppendsTheDetail) {
  try {
    Raise(err::kDuplicateKey, u"Name");
    // Reached when Raise returns; without it a missing throw would pass unnoticed.
    FAIL() << "no throw";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 457);
    EXPECT_EQ(e.description(), u"This key is already associated with an element of this collection: Name");
    EXPECT_EQ(e.source(), u"tarnbeck");
  }
  // Without a detail the message gets no trailing colon. Catching std::exception shows that
  // handlers unaware of Error still get the full text.
  try {
    Raise(err::kTypeMismatch);
    FAIL() << "no throw";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "13: Type mismatch");
  }
}

}  // namespace
}  // namespace tarnbeck
