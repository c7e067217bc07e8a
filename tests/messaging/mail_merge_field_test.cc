// The merge statements run for member after member (messaging/mail_merge_field.h): where the member
// placeholder is bound the statement stays prepared and each member still gets its own value; where
// it is not (in a literal or a comment, beside a digit, in ORDER BY, beside a "?" of the statement's
// own) the text with the number written in runs. Either way the value is the written statement's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/mail_merge_fixture.h"

namespace tarnbeck::testing {
namespace {

using MailMergeFieldTest = MailMergeTest;

TEST_F(MailMergeFieldTest, EachRecipientGetsTheValueOfTheStatementAsWritten) {
  struct Case {
    std::u16string statement;
    std::u16string first, second;  // e-mail 1 (member 1), e-mail 3 (member 2)
  } cases[] = {
      {u"SELECT i.surname FROM member m JOIN individual i ON i.individual_ref = m.individual_ref "
       u"WHERE m.member_ref = [/MEM]",
       u"Marrable", u"Hollowell"},
      {u"SELECT i.surname FROM member m JOIN individual i ON i.individual_ref = m.individual_ref "
       u"WHERE m.member_ref=[/MEM]",
       u"Marrable", u"Hollowell"},
      {u"SELECT count(*) FROM member WHERE member_ref <= [/MEM]", u"1", u"2"},
      {u"SELECT TOP 1 surname FROM individual WHERE individual_ref >= [/MEM] ORDER BY individual_ref", u"Marrable",
       u"Hollowell"},
      {u"SELECT member_ref FROM member WHERE member_ref = [/MEM] -- [/MEM]", u"1", u"2"},
      {u"SELECT member_ref FROM member WHERE member_ref = [/MEM] AND ? IS NULL", u"1", u"2"},
      {u"SELECT 'no [/MEM]'", u"no 1", u"no 2"},
      {u"SELECT 1 WHERE 10 = [/MEM]0", u"1", u""},
      {u"SELECT [/MEM] * 2", u"2", u"4"},
      {u"SELECT surname, forenames FROM individual ORDER BY [/MEM], individual_ref", u"Bracklow", u"Marable"},
  };
  for (const Case& c : cases) {
    // An unbound ? is a null on the embedded engine; a server's driver refuses it as a missing value.
    if (OnServer() && c.statement.find(u'?') != std::u16string::npos) continue;
    SCOPED_TRACE(U8(c.statement));
    MailMerge merge;
    merge.addSqlField(Variant(c.statement), Variant(u"[F]"));
    for (const auto& [email, value] : {std::pair{1, c.first}, {3, c.second}, {1, c.first}}) {
      SCOPED_TRACE(email);
      std::u16string body = u"<[F]>";
      EXPECT_EQ(merge.BuildEmailText(body, email, 99, false, u""), u"<" + value + u">");
      EXPECT_EQ(merge.GetLastError(), u"");
    }
  }
}

TEST_F(MailMergeFieldTest, ABoundStatementSeesEveryCommitBetweenRecipients) {
  mm.addSqlField(Variant(u"SELECT account_name FROM member WHERE member_ref = [/MEM]"), Variant(u"[Account]"));
  std::u16string body = u"[Account]";
  EXPECT_EQ(Merge(body, 1, 99), u"Mr E Marrable");
  db().Exec("UPDATE member SET account_name = 'Edwin Marrable' WHERE member_ref = 1");
  body = u"[Account]";
  EXPECT_EQ(Merge(body, 1, 99), u"Edwin Marrable");
  db().Exec("UPDATE member SET account_name = NULL WHERE member_ref = 1");
  body = u"[Account]";
  EXPECT_EQ(Merge(body, 1, 99), u"") << "a null is a missing value";
  EXPECT_EQ(body, u"");
}

}  // namespace
}  // namespace tarnbeck::testing
