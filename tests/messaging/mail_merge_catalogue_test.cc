// MailMerge's field lists against the demo association: adding fields, the editors' option list and
// the loads of a group's fields.
#include <memory>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "messaging/mail_merge_fixture.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::testing {
namespace {

// Group 1 of the demo, in the order of the descriptions.
constexpr char16_t kGroupOneOptions[] =
    u"<option value=\"[AccountName]\">Account name</option>"
    u"<option value=\"[InvoiceTown]\">Invoice town</option>"
    u"<option value=\"[KnownAs]\">Known-as name</option>"
    u"<option value=\"[MemberNo]\">Membership number</option>"
    u"<option value=\"[Company]\">Organisation name</option>"
    u"<option value=\"[Salutation]\">Salutation</option>"
    u"<option value=\"[Surname]\">Surname</option>";

// GetLastSql is compared with this character by character, including the space before the first
// comma. Its ORDER BY is what puts the loaded options in description order.
constexpr char16_t kGroupSql[] =
    u"SELECT m.merge_field , m.merge_description FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
    u"p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 1 ORDER BY m.merge_description";

using MailMergeCatalogueTest = MailMergeTest;

// Extra would sort between Account name and Invoice town, yet it comes out last: the list keeps
// the order in which fields were added and does not sort again.
TEST_F(MailMergeCatalogueTest, LoadsAGroupInDescriptionOrderAndAddsHostFieldsLast) {
  mm.GetMergeFields(1, true, u"");
  mm.addMergeField(Variant(u"Extra"), Variant(u"[Extra]"));
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            std::u16string(kGroupOneOptions) + u"<option value=\"[Extra]\">Extra</option>");
  EXPECT_TRUE(mm.GetclearMergeObj());
  EXPECT_EQ(mm.GetLastSql(), u"") << "a load that succeeds leaves LastSql alone";

  // Loading with `clear` again gives the same list: the host's field is gone.
  mm.GetMergeFields(1, true, u"");
  EXPECT_EQ(mm.ReturnMergeOptionsList(), kGroupOneOptions);
}

// Without clearing, the second load meets merge fields that are already keys of the list and
// raises 457. The options of the first load remain, neither doubled nor lost.
TEST_F(MailMergeCatalogueTest, ASecondLoadWithoutClearFailsWith457AndKeepsTheFirst) {
  mm.GetMergeFields(1, false, u"");
  EXPECT_EQ(ErrorNumberOf([&] { mm.GetMergeFields(1, false, u""); }), 457);
  EXPECT_EQ(mm.ReturnMergeOptionsList(), kGroupOneOptions);

  // With debugging on, the same failure no longer reaches the caller as an exception; the error
  // text and the statement are kept for GetLastError and GetLastSql instead.
  SysDebugOn();
  mm.GetMergeFields(1, false, u"");
  EXPECT_EQ(mm.GetLastError(), u"457: This key is already associated with an element of this collection");
  EXPECT_EQ(mm.GetLastSql(), kGroupSql);
  EXPECT_EQ(mm.ReturnMergeOptionsList(), kGroupOneOptions);
}

// Group 99 yields no rows, so the two loads differ only in the clear argument: false keeps the
// host's field, true empties the list even though nothing replaces it.
TEST_F(MailMergeCatalogueTest, AGroupWithoutFieldsLeavesTheListAsItWas) {
  mm.addMergeField(Variant(u"Kept"), Variant(u"[Kept]"));
  mm.GetMergeFields(99, false, u"");
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"<option value=\"[Kept]\">Kept</option>");
  mm.GetMergeFields(99, true, u"");
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"");
}

TEST_F(MailMergeCatalogueTest, TheHostMayStopTheReload) {
  // With both this flag and the clear argument false, GetMergeFields does nothing. The unusable
  // path below proves it, since an attempt to open that database would raise an error.
  mm.PutclearMergeObj(false);
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/dir/x.db";
  mm.GetMergeFields(1, false, u"");  // no database step at all
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"");
  // `clear` sets the flag again, and the connection-string argument is used.
  mm.GetMergeFields(1, true, db().ConnectionString());
  EXPECT_TRUE(mm.GetclearMergeObj());
  EXPECT_EQ(mm.ReturnMergeOptionsList(), kGroupOneOptions);
  // The connection string passed as an argument has also replaced the unusable one in the module
  // state.
  EXPECT_EQ(frame::CurrentModuleState().ConnectionString, db().ConnectionString());
}

TEST_F(MailMergeCatalogueTest, PageTextsWordTheOptions) {
  // Text set 1 of the demo words [KnownAs]; its markup is the site's and stays.
  frame::CurrentModuleState().TextID = 1;
  mm.GetMergeFields(2, true, u"");
  // Only [KnownAs] has a page text here; the other two fields fall back on their own descriptions.
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            u"<option value=\"[KnownAs]\">First name <i>(as known)</i></option>"
            u"<option value=\"[MemberNo]\">Membership number</option>"
            u"<option value=\"[Salutation]\">Salutation</option>");

  // The host's text dictionary goes before the table.
  auto texts = std::make_shared<MemoryHostDictionary>();
  // The key is made of MailMerge, the merge field with its brackets, and the TextID, here 1.
  texts->Set(u"MailMerge[Salutation]1", Variant(u"Dear ..."));
  frame::CurrentModuleState().ShowTextDictionary = texts;
  // The list is asked for again without another load, so the wording is looked up when the options
  // are returned, not when the fields are loaded.
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            u"<option value=\"[KnownAs]\">First name <i>(as known)</i></option>"
            u"<option value=\"[MemberNo]\">Membership number</option>"
            u"<option value=\"[Salutation]\">Dear ...</option>");
}

// Unlike the markup of a page text, characters in the host's own fields and descriptions are
// encoded, so a quote cannot end the value attribute. Characters beyond ASCII become numeric
// references: U+00E9 is 233 and gives &#233;.
TEST_F(MailMergeCatalogueTest, FieldsAndDescriptionsAreEncodedAsData) {
  mm.addMergeField(Variant(u"Tom & \"Jerry\" <b>"), Variant(u"[A\"B]"));
  mm.addMergeField(Variant(u"Caf\u00e9"), Variant(u"<x>"));
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            u"<option value=\"[A&quot;B]\">Tom &amp; &quot;Jerry&quot; &lt;b&gt;</option>"
            u"<option value=\"&lt;x&gt;\">Caf&#233;</option>");
}

// Keys differ by kind and by case: the number 5 and the text 5 are two entries although both print
// as 5, and so are [a] and [A].
TEST_F(MailMergeCatalogueTest, KeysAreExactAndADuplicateIsRefused) {
  mm.addMergeField(Variant(u"number"), Variant(int32_t{5}));
  mm.addMergeField(Variant(u"text"), Variant(u"5"));
  mm.addMergeField(Variant(u"lower"), Variant(u"[a]"));
  mm.addMergeField(Variant(u"upper"), Variant(u"[A]"));
  // An Integer 5 collides with the Long 5 added above: numbers are matched by value, whatever
  // their width. The new description makes no difference, as only the merge field is the key.
  EXPECT_EQ(ErrorNumberOf([&] { mm.addMergeField(Variant(u"again"), Variant(int16_t{5})); }), 457);
  EXPECT_EQ(ErrorNumberOf([&] { mm.addMergeField(Variant(u"again"), Variant(u"[a]")); }), 457);
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            u"<option value=\"5\">number</option><option value=\"5\">text</option>"
            u"<option value=\"[a]\">lower</option><option value=\"[A]\">upper</option>");
  mm.ClearMergeList();
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"");
  // Clearing also frees the keys, so [a] can be added again.
  mm.addMergeField(Variant(u"after clearing"), Variant(u"[a]"));
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"<option value=\"[a]\">after clearing</option>");
}

TEST_F(MailMergeCatalogueTest, ANullColumnFailsWith94AndKeepsTheRowsBefore) {
  // The second insert is needed as well: the load joins the permission table, and that row puts
  // field 50 into group 2.
  db().Exec(
      "INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES "
      "(50, 'Zed', NULL, 'SELECT 1');"
      "INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES (50, 2);");
  // A null description sorts first: nothing is added before it.
  EXPECT_EQ(ErrorNumberOf([&] { mm.GetMergeFields(2, true, u""); }), 94);
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"");

  // Now the description Zzz sorts last and the null sits in merge_field, so the three good fields
  // are already in the list when error 94 stops the load. They stay there.
  db().Exec("UPDATE web_mailmerge SET merge_description = 'Zzz', merge_field = NULL WHERE web_mailmerge_ref = 50");
  SysDebugOn();
  mm.GetMergeFields(2, true, u"");
  EXPECT_EQ(mm.GetLastError(), u"94: Invalid use of Null");
  EXPECT_EQ(mm.ReturnMergeOptionsList(),
            u"<option value=\"[KnownAs]\">Known-as name</option>"
            u"<option value=\"[MemberNo]\">Membership number</option>"
            u"<option value=\"[Salutation]\">Salutation</option>");
}

// The check covers the whole list before the first text is looked up, so one bad field stops the
// call even when the fields before it are good.
TEST_F(MailMergeCatalogueTest, AFieldHoldingNulIsRefusedBeforeAnyLookup) {
  auto texts = std::make_shared<MemoryHostDictionary>();
  texts->Set(u"unrelated", Variant(u"x"));
  frame::CurrentModuleState().ShowTextDictionary = texts;
  mm.addMergeField(Variant(u"fine"), Variant(u"[ok]"));
  // The explicit length of 5 is needed, because a string built from the bare literal would end at
  // the NUL and hold only [a.
  mm.addMergeField(Variant(u"cut"), Variant(std::u16string(u"[a\0b]", 5)));
  std::optional<Error> error = ErrorOf([&] { mm.ReturnMergeOptionsList(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), 5);
  EXPECT_EQ(error->description(),
            u"Invalid procedure call or argument: MergeField holds a NUL character (U+0000), which a SQL text "
            u"cannot carry");
  EXPECT_EQ(texts->lookups(), 0) << "no text was looked up, not even the first field's";
}

// Merging brings in the group's statements, yet the token [Surname] that the host defined first
// causes no 457 and keeps the host's statement, while [KnownAs] comes from the group.
TEST_F(MailMergeCatalogueTest, TheGroupsStatementsLoadBesideTheHostsOwn) {
  // The host's statement for a token of the group is kept; the merge uses it.
  mm.addSqlField(Variant(u"SELECT 'host'"), Variant(u"[Surname]"));
  std::u16string body = u"[Surname] [KnownAs]";
  EXPECT_EQ(Merge(body, 1, 1), u"host Edwin");
  // The group's statements stay in the list after the merge, so the host can no longer add its own
  // for [KnownAs].
  EXPECT_EQ(ErrorNumberOf([&] { mm.addSqlField(Variant(u"SELECT 1"), Variant(u"[KnownAs]")); }), 457);
  mm.ClearSqlList();
  // After ClearSqlList the token is free. The host's statement goes in first this time, and the
  // next merge uses it in place of the group's.
  mm.addSqlField(Variant(u"SELECT 'again'"), Variant(u"[KnownAs]"));
  body = u"[KnownAs]";
  EXPECT_EQ(Merge(body, 1, 1), u"again");
}

// Late-bound arguments follow the order of the typed calls: group and clear here, with the
// connection string left out.
TEST_F(MailMergeCatalogueTest, LateBoundMembersInSlotOrder) {
  std::vector<Variant> args{Variant(int32_t{2}), Variant(true)};
  Call(u"GetMergeFields", args);
  std::vector<Variant> none;
  EXPECT_TRUE(Call(u"ReturnMergeOptionsList", none)
                  .SameAs(Variant(u"<option value=\"[KnownAs]\">Known-as name</option>"
                                  u"<option value=\"[MemberNo]\">Membership number</option>"
                                  u"<option value=\"[Salutation]\">Salutation</option>")));
  // The description comes first and the merge field second. [KnownAs] is already loaded, so a swap
  // of the two would go unrefused and fail the test.
  std::vector<Variant> add{Variant(u"d"), Variant(u"[KnownAs]")};
  EXPECT_EQ(ErrorNumberOf([&] { Call(u"addMergeField", add); }), 457);
  Call(u"ClearMergeList", none);
  EXPECT_TRUE(Call(u"ReturnMergeOptionsList", none).SameAs(Variant(u"")));
  EXPECT_TRUE(Get(u"clearSqlMergeObj").SameAs(Variant(true)));
}

}  // namespace
}  // namespace tarnbeck::testing
