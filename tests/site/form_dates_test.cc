// The dates the edit forms accept: the form the page asks for, or the regional short form, and
// nothing else; a real calendar day.
#include "site/form_dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

TEST(FormDatesTest, OnlyTheFormsTheFormsAskForAreDates) {
  struct Case {
    std::string typed;
    std::string stored;  // "" when refused
  };
  const std::vector<Case> cases = {
      {"14-Jul-1982", "1982-07-14 00:00:00"},
      {"14-jul-1982", "1982-07-14 00:00:00"},
      {"1-JAN-2000", "2000-01-01 00:00:00"},
      {" 14-Jul-1982 ", "1982-07-14 00:00:00"},
      {"14/07/1982", "1982-07-14 00:00:00"},
      {"4/7/1982", "1982-07-04 00:00:00"},
      {"29-Feb-2024", "2024-02-29 00:00:00"},
      {"29-Feb-2023", ""},
      {"31-Apr-2020", ""},
      {"31/04/2020", ""},
      {"01/13/2000", ""},
      {"00-Jan-2000", ""},
      {"14-July-1982", ""},
      {"14-Jul-82", ""},
      {"14-07-1982", ""},
      {"14/Jul/1982", ""},
      {"14/07-1982", ""},
      {"1982-07-14", ""},
      {"114-Jul-1982", ""},
      {"14-Jul-1982x", ""},
      {"+1/07/1982", ""},
      {"", ""},
      {"yesterday", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    Date date{};
    const bool parsed = ParseFormDate(FromUtf8(c.typed), date);
    EXPECT_EQ(parsed, !c.stored.empty());
    if (parsed) {
      EXPECT_EQ(ToUtf8(StoredDate(date)), c.stored);
    }
  }
}

TEST(FormDatesTest, StoredDatesAreShownAsTheFormsAskForThem) {
  EXPECT_EQ(ToUtf8(FormDateText(Variant(std::u16string(u"1968-04-12 00:00:00")))), "12-Apr-1968");
  EXPECT_EQ(ToUtf8(FormDateText(Variant(std::u16string(u"2026-12-01 13:45:00")))), "01-Dec-2026");
  EXPECT_EQ(ToUtf8(FormDateText(Variant::Null())), "");
  EXPECT_EQ(ToUtf8(FormDateText(Variant(std::u16string()))), "");
  Date date{};
  ASSERT_TRUE(ParseFormDate(TodayText(), date));  // what a form is filled with, it takes back
}

}  // namespace
}  // namespace tarnbeck::site
