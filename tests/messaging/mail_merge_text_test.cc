// MailMerge's e-mail members against the demo association: the recipient listing, the address
// checks and the merge of member data into e-mail texts.
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "messaging/mail_merge_fixture.h"

namespace tarnbeck::testing {
namespace {

using MailMergeTextTest = MailMergeTest;

// Builds both the megabyte body and its expected result. The space is reserved once for piece size
// times the count, so the loop does not reallocate, and a count of 0 gives an empty text.
std::u16string Repeat(std::u16string_view piece, size_t times) {
  std::u16string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The exact text GetEmailAddresses leaves as its last SQL for the references 7 and 8. Each name
// part is joined to its blank inside isNull, so a NULL name drops out together with its blank, and
// the left joins keep rows that have only a person or only an organisation. The address has no
// isNull: when it is NULL the whole column becomes NULL, which the test for error 94 relies on.
constexpr char16_t kListingSql[] =
    u"SELECT isNull(o.company_name + ' ', '') + isNull(i.forenames + ' ', '') + isNull(i.surname + ' ', '') + "
    u"'(' + e.email_address + ')' FROM email e LEFT JOIN individual i ON i.individual_ref = e.individual_ref "
    u"LEFT JOIN organisation o ON o.organisation_ref = e.organisation_ref WHERE e.email_ref IN (7,8) "
    u"ORDER BY isNull(i.surname, o.company_name), e.email_ref";

// The order comes from the data and not from the list. For " 2 , 3,1" Hollowell sorts before
// Marrable, and the two Marrable rows tie on surname, so e-mail reference 1 comes before 2. Blanks
// around a number and a leading sign are accepted: in "-1,+4" the first matches no row and the
// second is row 4. References without a row are left out silently.
TEST_F(MailMergeTextTest, ListsRecipientsBySurnameOrCompany) {
  struct Case {
    std::u16string refs, options;
  } cases[] = {
      {u"7,8",
       u"<option>Brackenridge Surveys Ltd (www.brackenridge.example.com)</option>"
       u"<option>Fellgate Mapping Partnership (office@fellgate.example.com)</option>"},
      {u" 2 , 3,1",
       u"<option>Tamsin Hollowell (tamsin.hollowell@example.org)</option>"
       u"<option>Edwin James Marrable (edwin.marrable@example.org)</option>"
       u"<option>Brackenridge Surveys Ltd Edwin James Marrable (e.marrable@brackenridge.example.com)</option>"},
      {u"98,99", u""},
      {u"-1,+4", u"<option>Nia Coldridge (nia.coldridge@example.net)</option>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.refs));
    EXPECT_EQ(mm.GetEmailAddresses(c.refs, u""), c.options);
  }
  // All cases ran on the same object, so this also shows that "98,99", which finds nobody, counts
  // as an empty listing and not as an error.
  EXPECT_EQ(mm.GetLastError(), u"");
}

TEST_F(MailMergeTextTest, ListingEncodesTheRecipientsAndEmptiesTheMergeFieldList) {
  // The bytes c3 a9 are the UTF-8 form of one character, U+00E9, so the listing must give the
  // single reference &#233; and not one for each byte.
  db().Exec("UPDATE organisation SET company_name = 'Fell & <Gate> \"Mapping\" Caf\xc3\xa9' WHERE organisation_ref = 2");
  // Puts one field in the list so that the empty options list expected after the listing means
  // something. Callers must not expect fields added before GetEmailAddresses to survive it.
  mm.addMergeField(Variant(u"d"), Variant(u"[f]"));
  EXPECT_EQ(mm.GetEmailAddresses(u"8,9", u""),
            u"<option>Fell &amp; &lt;Gate&gt; &quot;Mapping&quot; Caf&#233; (office@fellgate.example.com)</option>"
            u"<option>Hollin Vale District Council (planning@hollinvale.example.org)</option>");
  EXPECT_EQ(mm.ReturnMergeOptionsList(), u"");
}

TEST_F(MailMergeTextTest, ListingRefusesWhatIsNotAListOfReferences) {
  // A list without a comma counts as no list: the single reference "7" gets the same message as
  // the empty text, and no error is raised even though SysDebug is off.
  for (std::u16string_view refs : {u"", u"7"}) {
    SCOPED_TRACE(U8(std::u16string(refs)));
    // Clears the message so that the second round cannot pass on the one left by the first.
    mm.PutLastError(u"");
    EXPECT_EQ(mm.GetEmailAddresses(std::u16string(refs), u""), u"");
    EXPECT_EQ(mm.GetLastError(), u"No email refs entered");
  }
  // Each piece between commas must be a whole number in full. Anything else gives 13, including
  // the empty piece in "7,,8" and the decimal "7.5". A whole number that does not fit 32 bits
  // gives 6: 2147483648 is one more than the largest value allowed.
  struct Case {
    std::u16string refs;
    int32_t number;
    std::u16string report;
  } cases[] = {
      {u"7,x", 13, u"13: Type mismatch: \"x\" is not an e-mail reference"},
      {u"7,,8", 13, u"13: Type mismatch: \"\" is not an e-mail reference"},
      {u"1) OR (1=1", 13, u"13: Type mismatch: \"1) OR (1=1\" is not an e-mail reference"},
      {u"7.5,8", 13, u"13: Type mismatch: \"7.5\" is not an e-mail reference"},
      {u"1,2147483648", 6, u"6: Overflow: e-mail reference 2147483648"},
      {u"1,99999999999999999999", 6, u"6: Overflow: e-mail reference 99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.refs));
    // The same call is made twice. With SysDebug off the error reaches the caller; with it on, the
    // member traps the error, returns an empty text and leaves number and message in GetLastError.
    EXPECT_EQ(ErrorNumberOf([&] { mm.GetEmailAddresses(c.refs, u""); }), c.number);
    SysDebugOn();
    // The marker has to be gone afterwards: the member empties the last SQL before it checks the
    // list, so an old statement cannot be taken for the one that failed.
    mm.PutLastSql(u"before");
    EXPECT_EQ(mm.GetEmailAddresses(c.refs, u""), u"");
    EXPECT_EQ(mm.GetLastError(), c.report);
    EXPECT_EQ(mm.GetLastSql(), u"") << "no query was built";
    // Turned off again because the next case first expects its error to be raised.
    frame::CurrentModuleState().SysDebug = false;
  }
}

// Brackenridge sorts before Fellgate, so row 7 is already in the text when the NULL address of row
// 8 fails. With the error trapped, the caller gets the options gathered so far, so a listing that
// is not empty does not prove success; GetLastError does.
TEST_F(MailMergeTextTest, ARowWithoutAddressFailsWith94AfterTheRowsBefore) {
  db().Exec("UPDATE email SET email_address = NULL WHERE email_ref = 8");
  EXPECT_EQ(ErrorNumberOf([&] { mm.GetEmailAddresses(u"7,8", u""); }), 94);
  SysDebugOn();
  EXPECT_EQ(mm.GetEmailAddresses(u"7,8", u""), u"<option>Brackenridge Surveys Ltd (www.brackenridge.example.com)</option>");
  EXPECT_EQ(mm.GetLastError(), u"94: Invalid use of Null");
  EXPECT_EQ(mm.GetLastSql(), kListingSql);
}

TEST_F(MailMergeTextTest, ReadsAndChecksTheAddressOfARow) {
  db().Exec("INSERT INTO email (email_ref, individual_ref, email_address) VALUES (40, 1, '   ')");
  // GetIndividualRef gives 0 both for an organisation's row and for a row that does not exist.
  // GetEmailAddress gives an empty text for a missing row as well as for an address that is blank
  // or fails the check, so the caller cannot tell these apart by the result.
  struct Case {
    int32_t ref;
    int32_t individual;
    std::u16string address;
  } cases[] = {
      {1, 1, u"edwin.marrable@example.org"},
      {8, 0, u"office@fellgate.example.com"},  // an organisation's
      {7, 0, u""},                             // a web address fails the check
      {40, 1, u""},                            // blank
      {999, 0, u""},                           // no such row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(mm.GetIndividualRef(c.ref), c.individual);
    EXPECT_EQ(mm.GetEmailAddress(c.ref), c.address);
  }
  EXPECT_TRUE(mm.CheckEmailAddress(u"a@b.cd"));
  EXPECT_FALSE(mm.CheckEmailAddress(u"False"));

  // Points the stored connection string at a folder that does not exist, so that opening the
  // database fails. The two members then differ: GetIndividualRef raises whatever SysDebug says,
  // while GetEmailAddress traps the error when it is on.
  frame::CurrentModuleState().ConnectionString = u"Provider=SQLite;Data Source=/nonexistent/dir/x.db";
  EXPECT_NE(ErrorNumberOf([&] { mm.GetIndividualRef(1); }), 0);
  SysDebugOn();
  EXPECT_NE(ErrorNumberOf([&] { mm.GetIndividualRef(1); }), 0) << "GetIndividualRef never traps";
  EXPECT_EQ(mm.GetEmailAddress(1), u"");
  EXPECT_NE(mm.GetLastError(), u"");
}

TEST_F(MailMergeTextTest, MergesTheMemberBehindTheRecipient) {
  struct Case {
    std::u16string body;
    int32_t email;
    int32_t group;
    bool return_if_false;
    // The result is what the call returns and merged is what it leaves in the by-reference body.
    // They differ when a field has no value and return_if_false is true: the result is then empty,
    // but the body still holds the merged text with a gap, as in "Dear Mr Marrable ".
    std::u16string result, merged;
  } cases[] = {
      {u"Dear [Salutation], member [MemberNo] of [InvoiceTown].", 1, 1, true,
       u"Dear Mr Marrable, member 1 of Ashby Carrow.", u"Dear Mr Marrable, member 1 of Ashby Carrow."},
      // An organisation's row: the organisation's member.
      {u"[Company]: [AccountName]", 8, 1, true, u"Fellgate Mapping Partnership: Fellgate Mapping Partnership",
       u"Fellgate Mapping Partnership: Fellgate Mapping Partnership"},
      // A field without a value for this member.
      {u"Dear [Salutation] [Company]", 1, 1, true, u"", u"Dear Mr Marrable "},
      {u"Dear [Salutation] [Company]", 1, 1, false, u"Dear Mr Marrable ", u"Dear Mr Marrable "},
      // Tokens match exactly: case counts, and a field of another group is no token.
      {u"No tokens: [salutation] [Surname]", 1, 2, true, u"No tokens: [salutation] [Surname]",
       u"No tokens: [salutation] [Surname]"},
      {u"", 1, 1, true, u"", u""},
      {u"[KnownAs] [KnownAs][KnownAs]", 3, 2, true, u"Tamsin TamsinTamsin", u"Tamsin TamsinTamsin"},
      // No such row: member 0, for whom no statement finds anything.
      {u"Dear [Surname]", 999, 1, true, u"", u"Dear "},
      // The demo's newsletter group: an Irish address without postcode, and no honours.
      {u"[Title] [Forenames] [Honours]<[Email]> [Postcode] [LabelName]", 4, 3, false,
       u"Dr Nia Dr PhD<nia.coldridge@example.net>  Dr N Coldridge PhD",
       u"Dr Nia Dr PhD<nia.coldridge@example.net>  Dr N Coldridge PhD"},
      {u"[Title] [Forenames] [Honours]<[Email]> [Postcode] [LabelName]", 5, 3, true, u"",
       u"Ms Maud Eliza <maud.penhallow@example.org> ZZ7 3RT Ms M Penhallow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.body));
    MailMerge fresh;
    std::u16string body = c.body;
    EXPECT_EQ(fresh.BuildEmailText(body, c.email, c.group, c.return_if_false, u""), c.result);
    EXPECT_EQ(body, c.merged);
    EXPECT_EQ(fresh.GetLastError(), u"");
  }
}

TEST_F(MailMergeTextTest, TheMemberPlaceholderIsTheMemberReference) {
  // A person with an e-mail row but no member row. The lookup runs and finds nothing, so the
  // placeholder becomes 0, the same value as for an e-mail row that does not exist.
  db().Exec(
      "INSERT INTO individual (individual_ref, surname) VALUES (50, 'Nomember');"
      "INSERT INTO email (email_ref, individual_ref, email_address) VALUES (50, 50, 'n@example.org');");
  struct Case {
    int32_t email;
    std::u16string value, last_sql;
  } cases[] = {
      {1, u"1", u"SELECT member_ref FROM member WHERE individual_ref = 1"},
      {8, u"8", u"SELECT member_ref FROM member WHERE organisation_ref = 2"},
      {50, u"0", u"SELECT member_ref FROM member WHERE individual_ref = 50"},
      {999, u"0", u"before"},  // no e-mail row: no member looked up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    MailMerge fresh;
    fresh.PutLastSql(u"before");
    // The placeholder is replaced as plain text in the statement, inside quotes too: for member 1
    // the two statements give 1 and 1x. The body's own [/MEM] is not a token and stays as it is.
    fresh.addSqlField(Variant(u"SELECT [/MEM]"), Variant(u"[M]"));
    fresh.addSqlField(Variant(u"SELECT '[/MEM]' + 'x'"), Variant(u"[Quoted]"));
    std::u16string body = u"[M]/[Quoted]/[/MEM]";
    EXPECT_EQ(fresh.BuildEmailText(body, c.email, 1, true, u""), c.value + u"/" + c.value + u"x/[/MEM]");
    // The last SQL is the member lookup, or the marker when there was none. The field statements
    // run after it but are not recorded there.
    EXPECT_EQ(fresh.GetLastSql(), c.last_sql);
  }
}

TEST_F(MailMergeTextTest, AValueHoldingALaterTokenIsMergedInItsTurn) {
  // From a statement of the host's, and from member data.
  mm.addSqlField(Variant(u"SELECT 'Dear [Surname]'"), Variant(u"[Greeting]"));
  // Makes the [KnownAs] value spell a token whose turn comes later, so "[KnownAs]" becomes
  // "[Surname]" and then "Marrable". The outcome depends on the order of the list.
  db().Exec("UPDATE individual SET known_as = '[Surname]' WHERE individual_ref = 1");
  std::u16string body = u"[Greeting], or [KnownAs]";
  EXPECT_EQ(Merge(body, 1, 1), u"Dear Marrable, or Marrable");
  // A token earlier in the list is not looked for again.
  MailMerge other;
  // Traced on "[B] [A]]": the turn of [A] gives "[B] x]", the turn of [B] gives "[A] x]", and by
  // its own turn the token "[A]]" is no longer in the text. The [A] brought in by [B] stays, since
  // its turn is over.
  other.addSqlField(Variant(u"SELECT 'x'"), Variant(u"[A]"));
  other.addSqlField(Variant(u"SELECT '[A]'"), Variant(u"[B]"));
  other.addSqlField(Variant(u"SELECT 'y'"), Variant(u"[A]]"));
  body = u"[B] [A]]";
  EXPECT_EQ(other.BuildEmailText(body, 1, 99, true, u""), u"[A] x]");
}

TEST_F(MailMergeTextTest, ATextFalseIsAValueLikeAnyOther) {
  // The surname spells the word False and the known-as name is empty. Only the empty one may count
  // as missing, so a merge of both returns nothing while the surname alone is returned as "False".
  db().Exec("UPDATE individual SET surname = 'False', known_as = '' WHERE individual_ref = 2");
  std::u16string body = u"[Surname]|[KnownAs]";
  EXPECT_EQ(Merge(body, 3, 1, true), u"");  // the blank known-as name is missing
  EXPECT_EQ(body, u"False|");
  body = u"[Surname]";
  EXPECT_EQ(Merge(body, 3, 1, true), u"False");
}

TEST_F(MailMergeTextTest, ValuesAreEncodedForAnHtmlTextOnly) {
  db().Exec("UPDATE individual SET surname = 'O''Brien & <Co> 100%_[x]' WHERE individual_ref = 1");
  // The body decides the encoding, not the value. A tag or a doctype makes it HTML; a bare "<" as
  // in "a < b" or "<3" does not. In HTML the value's &, < and > are encoded, while the apostrophe
  // is left alone.
  struct Case {
    std::u16string body, merged;
  } cases[] = {
      {u"<p>Dear [Surname]</p>", u"<p>Dear O'Brien &amp; &lt;Co&gt; 100%_[x]</p>"},
      {u"<!DOCTYPE html>[Surname]", u"<!DOCTYPE html>O'Brien &amp; &lt;Co&gt; 100%_[x]"},
      {u"Dear [Surname]", u"Dear O'Brien & <Co> 100%_[x]"},
      {u"a < b and c > d: [Surname]", u"a < b and c > d: O'Brien & <Co> 100%_[x]"},
      {u"<3 [Surname]", u"<3 O'Brien & <Co> 100%_[x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.body));
    MailMerge fresh;
    std::u16string body = c.body;
    EXPECT_EQ(fresh.BuildEmailText(body, 1, 1, true, u""), c.merged);
    EXPECT_EQ(body, c.merged);
  }
  // The surname holds a quote and other characters that mean something in SQL; the member table
  // must still have its 13 rows after the merges.
  EXPECT_EQ(db().Count("SELECT count(*) FROM member"), 13);
}

TEST_F(MailMergeTextTest, ATextWithoutTokensRunsNoStatement) {
  // Both statements would fail if they ran, and with SysDebug off that error would leave Merge and
  // fail the test. The body holds near misses only: another case and an extra blank inside the
  // brackets.
  mm.addSqlField(Variant(u"SELECT nosuch FROM nowhere"), Variant(u"[Broken]"));
  mm.addSqlField(Variant(u"SELECT nosuch FROM nowhere"), Variant(u""));  // an empty token occurs nowhere
  std::u16string body = u"Plain text, [broken] is not [Broken ].";
  EXPECT_EQ(Merge(body, 1, 1), u"Plain text, [broken] is not [Broken ].");
}

TEST_F(MailMergeTextTest, AFailingStatementStopsTheMergeAtItsToken) {
  mm.addSqlField(Variant(u"SELECT 'Sir'"), Variant(u"[Sir]"));
  mm.addSqlField(Variant(u"SELECT nosuch FROM nowhere"), Variant(u"[Bad]"));
  std::u16string body = u"[Sir] [Bad] [Surname]";
  EXPECT_NE(ErrorNumberOf([&] { Merge(body, 1, 1); }), 0);

  SysDebugOn();
  // Set afresh because the body goes in by reference and the first call may have changed it.
  // Fields added by the host come before the group's, so [Sir] is merged, [Bad] fails and
  // [Surname] is not reached.
  body = u"[Sir] [Bad] [Surname]";
  EXPECT_EQ(Merge(body, 1, 1), u"");
  EXPECT_EQ(body, u"Sir [Bad] [Surname]");
  // The engine's own reason.
  EXPECT_EQ(mm.GetLastError(), OnServer() ? u"-2147217900: ERROR: relation \"nowhere\" does not exist;\n"
                                            u"Error while preparing parameters (SQLSTATE 42P01)"
                                          : u"-2147217900: no such table: nowhere");
}

TEST_F(MailMergeTextTest, AStatementHoldingNulIsRefusedBeforeAnyStatementRuns) {
  // The length 14 is needed: built from the literal alone, the string would end at the NUL and
  // hold just "SELECT 1", which is a valid statement.
  mm.addSqlField(Variant(std::u16string(u"SELECT 1\0 OR 1", 14)), Variant(u"[N]"));
  mm.PutLastSql(u"before");
  std::u16string body = u"[N]";
  std::optional<Error> error = ErrorOf([&] { Merge(body, 1, 1); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number(), 5);
  EXPECT_EQ(mm.GetLastSql(), u"before") << "the member was not looked up";
  EXPECT_EQ(body, u"[N]");
}

// The load traps its error; the merge must not go on with part of the group's statements and give
// a text with tokens left in it as the merged text.
TEST_F(MailMergeTextTest, AFailedLoadOfTheGroupIsReportedAndNothingIsMerged) {
  // The NULL statement is described as 'Zzz' so that it sorts late in the load, which is ordered
  // by description. Fields read before it, such as [KnownAs], must not be merged either.
  db().Exec(
      "INSERT INTO web_mailmerge (web_mailmerge_ref, merge_field, merge_description, merge_sql) VALUES "
      "(50, '[Null]', 'Zzz', NULL);"
      "INSERT INTO web_mailmerge_permission (web_mailmerge_ref, web_mailmerge_group_ref) VALUES (50, 2);");
  SysDebugOn();
  std::u16string body = u"[KnownAs] [Null]";
  EXPECT_EQ(Merge(body, 1, 2), u"");
  EXPECT_EQ(body, u"[KnownAs] [Null]");
  EXPECT_EQ(mm.GetLastError(), u"94: Invalid use of Null");
  EXPECT_EQ(mm.GetLastSql(),
            u"SELECT m.merge_field , m.merge_sql FROM web_mailmerge m JOIN web_mailmerge_permission p ON "
            u"p.web_mailmerge_ref = m.web_mailmerge_ref AND web_mailmerge_group_ref = 2 ORDER BY "
            u"m.merge_description");
}

TEST_F(MailMergeTextTest, MergesAMegabyteText) {
  // The piece is 32 characters long, so 32768 of them make 1048576, above the million asserted
  // next. The placeholder is in it to show that it stays in a long text as well.
  std::u16string body = Repeat(u"[Surname] and [KnownAs] [/MEM]. ", 32768);
  ASSERT_GT(body.size(), 1000000u);
  EXPECT_EQ(Merge(body, 1, 1), Repeat(u"Marrable and Edwin [/MEM]. ", 32768));
}

TEST_F(MailMergeTextTest, LateBoundMergeWritesTheTextBack) {
  // The first slot is passed by reference: after the call it holds the merged text although the
  // returned text is empty, because this member has no company.
  std::vector<Variant> args{Variant(u"Dear [Salutation] [Company]"), Variant(int32_t{1}), Variant(int32_t{1})};
  EXPECT_TRUE(Call(u"BuildEmailText", args).SameAs(Variant(u"")));  // ReturnIfMergeValuesFalse: true when omitted
  EXPECT_TRUE(args[0].SameAs(Variant(u"Dear Mr Marrable ")));

  std::vector<Variant> kept{Variant(u"Dear [Salutation] [Company]"), Variant(int32_t{1}), Variant(int32_t{1}),
                            Variant(false), Variant(db().ConnectionString())};
  EXPECT_TRUE(Call(u"BuildEmailText", kept).SameAs(Variant(u"Dear Mr Marrable ")));
  std::vector<Variant> refs{Variant(u"7,8")};
  EXPECT_TRUE(Call(u"GetEmailAddresses", refs)
                  .SameAs(Variant(u"<option>Brackenridge Surveys Ltd (www.brackenridge.example.com)</option>"
                                  u"<option>Fellgate Mapping Partnership (office@fellgate.example.com)</option>")));
}

}  // namespace
}  // namespace tarnbeck::testing
