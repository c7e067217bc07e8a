// HtmlEncode, BitIsSet and IsValidEmail.
#include "frame/general_text.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/codepage1252.h"

#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
namespace {

// Entities carry the Windows-1252 code and not the Unicode one, so the euro sign U+20AC becomes
// &#128;. The pair U+00C2 U+00A0 is what the two UTF-8 bytes of a no-break space look like when
// read in that code page; it folds to a plain space, while either character alone becomes an
// entity. In C2 C2 A0 only the second C2 belongs to a pair.
TEST(HtmlEncode, Cases) {
  struct Case {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"", u""},
      {u"plain text 123", u"plain text 123"},
      {u"a<b & \"c\"", u"a&lt;b &amp; &quot;c&quot;"},
      {u"it's", u"it's"},
      {u"\r\n", u"&#13;&#10;"},
      {u"\t", u"&#9;"},
      {std::u16string(1, u'\0'), u"&#0;"},
      {u"\u00C2\u00A0x", u" x"},
      {u"\u00A0", u"&#160;"},
      {u"\u00C2", u"&#194;"},
      {u"\u00C2\u00C2\u00A0", u"&#194; "},
      {u"caf\u00E9", u"caf&#233;"},
      {u"\u20AC5", u"&#128;5"},
      {u"\u007F~", u"\u007F~"},
      {u"\u0100\u4E2D", u"\u0100\u4E2D"},  // not in the code page: counts as "?", which stays
      {u"&amp;", u"&amp;amp;"},
      {u"<<>>", u"&lt;&lt;&gt;&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.in));
    EXPECT_EQ(HtmlEncode(c.in), c.out);
  }
}

// The procedure as written: fold the pairs, then walk from the end replacing in place.
std::u16string ReferenceEncode(std::u16string text) {
  // The search resumes one past the replacement, since the space just written cannot begin another
  // pair.
  for (size_t at = text.find(u"\u00C2\u00A0"); at != std::u16string::npos; at = text.find(u"\u00C2\u00A0", at + 1)) {
    text.replace(at, 2, u" ");
  }
  // Going backwards keeps the positions still to be visited valid while the text grows behind
  // them. It also means that the ampersand of an inserted entity is not met again and encoded a
  // second time.
  for (size_t i = text.size(); i-- > 0;) {
    unsigned code = platform::AnsiCode(text[i]);
    std::u16string entity;
    if (code == '"') entity = u"&quot;";
    else if (code == '&') entity = u"&amp;";
    else if (code == '<') entity = u"&lt;";
    else if (code == '>') entity = u"&gt;";
    else if (code != 32 && (code < 32 || code > 127)) entity = u"&#" + FromUtf8(std::to_string(code)) + u";";
    if (!entity.empty()) text.replace(i, 1, entity);
  }
  return text;
}

TEST(HtmlEncode, AgreesWithTheProcedureAsWrittenOnRandomTexts) {
  // Characters of every class, in runs of every length, so that block boundaries fall everywhere.
  const std::u16string alphabet = u"aZ0 ~\u007F\"&<>'\t\r\n\u00C2\u00A0\u00E9\u00FF\u0080\u0081\u20AC\u0100\u4E2D\u0152\u009F";
  // The seed is fixed, so a failing text comes back on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    size_t length = random() % 200;
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
      // About one character in four comes from the alphabet and the rest are lower-case letters,
      // which leaves plain stretches between the characters that need work.
      text += (random() % 4 == 0) ? alphabet[random() % alphabet.size()] : static_cast<char16_t>(u'a' + random() % 26);
    }
    SCOPED_TRACE(ToUtf8(text));
    ASSERT_EQ(HtmlEncode(text), ReferenceEncode(text));
  }
}

TEST(HtmlEncode, LengthLimit) {
  EXPECT_EQ(HtmlEncode(std::u16string(32767, u'a')).size(), 32767u);
  try {
    HtmlEncode(std::u16string(32768, u'a'));
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), err::kOverflow);
  }
  // The limit applies to the text after the no-break-space pairs are folded.
  std::u16string folded(32767, u'a');
  // The input has 32767 + 2 - 1 = 32768 characters, one over the limit. Folding the pair at its
  // end brings it down to exactly 32767, so it must pass.
  folded += u"\u00C2\u00A0";
  folded.erase(0, 1);
  EXPECT_EQ(HtmlEncode(folded).size(), 32767u);
}

// One shared bit is enough: 4 and 6 have only bit 4 in common and count as set. For -32768 the
// result of the AND is itself negative, so a test for greater than zero would miss it.
TEST(BitIsSet, Cases) {
  struct Case {
    int16_t value, mask;
    bool set;
  } cases[] = {
      {6, 4, true}, {6, 1, false}, {-32768, -32768, true}, {0, 0, false},
      {-1, 16384, true}, {4, 6, true}, {1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " & " << c.mask);
    EXPECT_EQ(BitIsSet(c.value, c.mask), c.set);
  }
}

// The accepted addresses have two or three characters after the last dot; none, one or four are
// refused, and so is an address that starts with the @ sign. What stands between the @ and the dot
// is not examined, as "a@.uk" shows.
TEST(IsValidEmail, Cases) {
  struct Case {
    std::u16string address;
    bool valid;
  } cases[] = {
      {u"a@b.uk", true},
      {u"a@b.com", true},
      {u"a@b.info", false},
      {u"a@b.c", false},
      {u"@b.com", false},
      {u"ann.lee@host", false},
      {u"ann@mail.host.uk", true},
      {u"", false},
      {u"ann", false},
      {u"a@.uk", true},
      {u"a b@c@d.uk", true},
      {u"ann@host.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.address));
    EXPECT_EQ(IsValidEmail(c.address), c.valid);
  }
}

}  // namespace
}  // namespace tarnbeck::frame
