// Display names of locations, initials, first words and the template-driven person names.
#include <gtest/gtest.h>

#include "contacts_fixture.h"
#include "tarnbeck/convert.h"

namespace tarnbeck::testing {
namespace {

using NameFormatTest = ContactsTest;

// Each part is trimmed, parts left empty are skipped, and the rest are joined with ", ". The
// county alone is put in upper case, beyond ASCII too: "é" comes out as "É". When nothing is left
// the result is the empty text, with no stray comma.
TEST_F(NameFormatTest, DisplayAddressName) {
  struct Case {
    const char16_t *address1, *town, *county;
    const char16_t* name;
  };
  const Case cases[] = {
      {u" 1 High St", u"Leeds", u"west yorks", u"1 High St, Leeds, WEST YORKS"},
      {u"", u"Leeds", u"", u"Leeds"},
      {u"  ", u" ", u"", u""},
      {u"", u"", u"", u""},
      {u"a", u"", u"é", u"a, É"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.name));
    EXPECT_EQ(a.DisplayAddressName(c.address1, c.town, c.county), c.name);
  }
}

TEST_F(NameFormatTest, GetInitials) {
  struct Case {
    const char16_t* input;
    const char16_t* initials;
  };
  // Letters turn to upper case only when the name holds a separator: "john" gives "j", but "a "
  // gives "A ". Separators are kept, and a doubled space comes out as three.
  const Case cases[] = {
      {u"john paul", u"J P"},    {u"mary-jane", u"M-J"}, {u"J.R.", u"J.R."}, {u"john", u"j"},
      {u"john  paul", u"J   P"}, {u"o'neil", u"o"},      {u"", u""},         {u"a ", u"A "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.input));
    EXPECT_EQ(a.GetInitials(c.input).string(), c.initials);
  }
  // The longest accepted text is 32767 characters, the top of a signed 16-bit integer; one more
  // raises the overflow error.
  EXPECT_EQ(ErrorNumberOf([&] { a.GetInitials(std::u16string(32768, u'a')); }), err::kOverflow);
  EXPECT_EQ(a.GetInitials(std::u16string(32767, u'a')).string(), u"a");
}

TEST_F(NameFormatTest, GetFirstWord) {
  struct Case {
    Variant input;
    const char16_t* result;
  };
  // The word ends at the first space, so a leading space gives an empty word. An empty Variant
  // counts as empty text and a number as its digits.
  const Case cases[] = {
      {Variant(u"Anne"), u"Anne"},   {Variant(u"John Paul"), u"John"}, {Variant(u" x"), u""}, {Variant(), u""},
      {Variant(int32_t{12}), u"12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.result));
    // GetFirstWord also cuts its argument down to the word, so it needs a copy that it may change.
    Variant word = c.input;
    EXPECT_EQ(a.GetFirstWord(word), c.result);
    EXPECT_EQ(ToText(word), c.result);
  }
  Variant null = Variant::Null();
  EXPECT_EQ(ErrorNumberOf([&] { a.GetFirstWord(null); }), err::kInvalidUseOfNull);
}

TEST_F(NameFormatTest, TemplateNames) {
  std::u16string forenames = u"John Paul";
  EXPECT_EQ(a.GetSalutationName(u"Mr", u"Smith", forenames, u"", u"", u"").string(), u"Mr Smith");
  EXPECT_EQ(a.GetSalutationName(u"", u"Smith", forenames, u"", u"", u"").string(), u"Smith");
  EXPECT_EQ(a.GetLabelName(u"Dr", u"Jones", forenames, u"", u"", u"").string(), u"Dr Jones");
  EXPECT_EQ(a.GetKnownAsName(u"Mr", u"Smith", forenames, u"", u"", u"").string(), u"John");
  EXPECT_EQ(forenames, u"John");

  db().Exec(
      "INSERT INTO app_profile (section, entry, value) VALUES ('LabelName', 'Label', '<Initials> <Surname> "
      "<Honours>'), ('LabelName', 'Salutation', '   '), ('LabelName', 'KnownAs', '<Forename1> (<Forenames>) "
      "<Title><Title>')");
  EXPECT_EQ(a.GetLabelName(u"", u"Smith", u"", u"OBE", u"J P", u"").string(), u"J P Smith OBE");
  // The empty <Honours> leaves "J P Smith " with a space at its end, which is trimmed off.
  EXPECT_EQ(a.GetLabelName(u"", u"Smith", u"", u"", u"J P", u"").string(), u"J P Smith");
  EXPECT_EQ(a.GetSalutationName(u"Ms", u"Lee", u"", u"", u"", u"").string(), u"Ms Lee");  // blank: built in
  std::u16string two = u"Ann Marie";
  // <Forenames> still expands to the full "Ann Marie", although the caller's variable comes back
  // as "Ann". A placeholder used twice is filled twice, hence "DrDr".
  EXPECT_EQ(a.GetKnownAsName(u"Dr", u"", two, u"", u"", u"").string(), u"Ann (Ann Marie) DrDr");
  EXPECT_EQ(two, u"Ann");
}

}  // namespace
}  // namespace tarnbeck::testing
