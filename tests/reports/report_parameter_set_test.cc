// ReportParameterSet against the embedded store: load order, add and replace, the keyed collection,
// saves read back row by row, and what a failed call leaves behind.
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "tarnbeck/enumerator.h"
#include "tarnbeck/report_parameter_set.h"

namespace tarnbeck::testing {
namespace {

// The length is that of the piece times the count: "'a" taken 100 times is 200 characters, and 300
// once its quotes are doubled.
std::u16string Repeated(std::u16string_view piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The tests look at a set from two sides: through its items (Listed) and through the rows it
// leaves, read by SQL (StoredParameters, CrossReferences). The seed has definitions 21, 22 and 23
// in that order; page instance 40 has stored values for 23 (row 7) and 22 (row 5) and none for 21,
// so each load meets both kinds of parameter.
class ParameterSetTest : public ReportStoreTest {
 protected:
  void SetUp() override {
    ReportStoreTest::SetUp();
    AddReport(1);
    AddDefinition(21, 1, "Town", "pTown", "Leeds", 3, 1, "Which town?");
    AddDefinition(22, 1, "Since", "pSince", "2024-01-01", 6, 2);
    AddDefinition(23, 1, "Grade", "pGrade", "3", 1, 3);
    AddPageInstance(40, 1, "Mine", 1);
    // Definition 23's value goes in before 22's, so a load that followed the order of insertion
    // would list them the wrong way round.
    AddStoredValue(40, 23, 7, "Grade", "5", 1, false, true);
    AddStoredValue(40, 22, 5, "Since", "2023-06-30", 6, true, false);
  }
  // The arguments are page instance, report and user context. The context shows up as
  // ParameterUserContext and, after a save, in parameter_context_ref.
  std::shared_ptr<Object> Loaded(int page = 40, std::u16string context = u"alice") {
    std::shared_ptr<Object> set = New(u"ReportParameterSet");
    Call(set, u"LoadReportParameters", {Variant(static_cast<int16_t>(page)), Variant(int16_t{1}), Variant(context)});
    return set;
  }
  // Each parameter of the set in order: definition ref, ParameterRef, value, pass name.
  static Rows Listed(const std::shared_ptr<Object>& set) {
    Rows rows;
    int16_t count = Get(set, u"ParameterCount").integer();
    // Positions run from 1 to the count. An int16_t argument is taken as a position, while a text
    // is taken as a key.
    for (int16_t i = 1; i <= count; ++i) {
      Variant p = Call(set, u"Item", {Variant(i)});
      // Every column is turned into text, so ref 21 is compared as "21". Reading a Null
      // ParameterValue raises an error, so this helper suits only sets without one.
      rows.push_back({ToUtf8(ToText(Get(p.object(), u"ParameterDefinitionRef"))),
                      ToUtf8(ToText(Get(p.object(), u"ParameterRef"))),
                      ToUtf8(ToText(Get(p.object(), u"ParameterValue"))),
                      ToUtf8(ToText(Get(p.object(), u"ParameterDefPassName")))});
    }
    return rows;
  }
  // Values appear as stored: flags as 1 and 0, and quotes still doubled.
  Rows StoredParameters() {
    return db().Rows(
        "SELECT report_parameter_ref, parameter_name, parameter_value, parameter_prompt, parameter_user_defined, "
        "parameter_value_type, parameter_context_ref, parameter_public FROM report_parameter ORDER BY 1");
  }
  // Sorted by the rows' own key, so the seeded pair (23, then 22) stays ahead of a row added by a
  // save.
  Rows CrossReferences() {
    return db().Rows(
        "SELECT report_page_instance_ref, report_parameter_definition_ref, report_parameter_ref, user_context "
        "FROM report_page_instance_parameter ORDER BY report_page_instance_parameter_ref");
  }
  // Calls that use the shared connection must clear this slot again, whether they succeed or fail;
  // the tests check it after both.
  static bool SlotEmpty() { return frame::CurrentModuleState().ReportConnection == nullptr; }
};

TEST_F(ParameterSetTest, LoadGivesDefinitionsWithoutValuesThenStoredValues) {
  std::shared_ptr<Object> set = Loaded();
  // Definition 21 has no stored value, so it shows its default, Leeds, and ParameterRef 0, which
  // marks a parameter without a row. The other two show the stored value in place of their
  // defaults, 2024-01-01 and 3.
  EXPECT_EQ(Listed(set), (Rows{{"21", "0", "Leeds", "pTown"}, {"22", "5", "2023-06-30", "pSince"},
                               {"23", "7", "5", "pGrade"}}));
  EXPECT_TRUE(SlotEmpty());

  // The key is the definition ref as text: "22" finds this parameter, while the number 22 would be
  // a position far past the end.
  std::shared_ptr<Object> since = Call(set, u"Item", {Variant(u"22")}).object();
  EXPECT_EQ(Shown(Get(since, u"ParameterUserDefined")), "Boolean:True");
  EXPECT_EQ(Shown(Get(since, u"ParameterPublic")), "Boolean:False");
  // The stored row's prompt wins over the definition's, which is "Prompt" here. The ParameterDef
  // properties below still give the definition's own values.
  EXPECT_EQ(Shown(Get(since, u"ParameterPrompt")), "String:Stored prompt");
  // The kind is checked along with the number: the data type is a Long, while refs and order are
  // Integers.
  EXPECT_EQ(Shown(Get(since, u"ParameterDataType")), "Long:6");
  EXPECT_EQ(Shown(Get(since, u"ParameterDefDefaultValue")), "String:2024-01-01");
  EXPECT_EQ(Shown(Get(since, u"ParameterDefOrder")), "Integer:2");
  EXPECT_EQ(Shown(Get(since, u"ParameterUserContext")), "String:alice");
  std::shared_ptr<Object> town = Call(set, u"Item", {Variant(int16_t{1})}).object();
  // Without a stored row the prompt is taken from the definition, so both properties agree.
  EXPECT_EQ(Shown(Get(town, u"ParameterPrompt")), "String:Which town?");
  EXPECT_EQ(Shown(Get(town, u"ParameterDefPrompt")), "String:Which town?");
  EXPECT_EQ(Shown(Get(town, u"ParameterDefName")), "String:Town");

  // The default member is Item; a key and its position give the same object.
  EXPECT_EQ(Call(set, u"", {Variant(u"21")}).object(), town);
  // With three parameters, 4 and 0 are the nearest positions outside the range. An unknown key
  // raises a different error from a bad position, and callers can tell them apart.
  EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"Item", {Variant(int16_t{4})}); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"Item", {Variant(int16_t{0})}); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"Item", {Variant(u"99")}); }), err::kInvalidArgument);

  // Loading again starts from an empty set.
  Call(set, u"LoadReportParameters", {Variant(int16_t{40}), Variant(int16_t{1}), Variant(u"bob")});
  EXPECT_EQ(Get(set, u"ParameterCount").integer(), 3);
}

TEST_F(ParameterSetTest, NewEnumWalksTheParametersInOrder) {
  std::shared_ptr<Object> set = Loaded();
  // The cast gives null if NewEnum returns some other object; the assertion then ends the test
  // before the loop uses it.
  auto items = std::dynamic_pointer_cast<Enumerator>(Get(set, u"NewEnum").object());
  ASSERT_TRUE(items);
  std::vector<std::string> refs;
  // Next puts the next parameter into item and returns false once there are no more.
  for (Variant item; items->Next(item);) {
    refs.push_back(ToUtf8(ToText(Get(item.object(), u"ParameterDefinitionRef"))));
  }
  EXPECT_EQ(refs, (std::vector<std::string>{"21", "22", "23"}));
}

TEST_F(ParameterSetTest, AddParameterReplacesAndMovesToTheEnd) {
  std::shared_ptr<Object> set = Loaded();
  // The seventh argument, the ParameterRef, is passed as Missing so that the public flag after it
  // can still be given. An int32_t makes the type a Long, as a loaded parameter has it.
  std::vector<Variant> args{Variant(int16_t{21}),     Variant(false),           Variant(u"Town"),
                            Variant(u"York"),         Variant(u"Pick a town"), Variant(static_cast<int32_t>(3)),
                            Variant::Missing(),        Variant(true)};
  CallByName(set, u"AddParameter", CallKind::kMethod, args);
  // Key 21 was first; its replacement goes last and the others move up, so a position held from
  // before the call now means another parameter, while the key still finds the right one. The pass
  // name pTown is not among the arguments: it comes from the definition row.
  EXPECT_EQ(Listed(set), (Rows{{"22", "5", "2023-06-30", "pSince"}, {"23", "7", "5", "pGrade"},
                               {"21", "0", "York", "pTown"}}));
  std::shared_ptr<Object> town = Call(set, u"Item", {Variant(int16_t{3})}).object();
  // The caller's public flag is kept.
  EXPECT_EQ(Shown(Get(town, u"ParameterPublic")), "Boolean:True");
  // The context given at the load is also put on parameters added later.
  EXPECT_EQ(Shown(Get(town, u"ParameterUserContext")), "String:alice");
  EXPECT_TRUE(SlotEmpty());

  // Omitted: not public, ParameterRef 0.
  Call(set, u"AddParameter", {Variant(int16_t{23}), Variant(false), Variant(u"Grade"), Variant(u"6"), Variant(u"P"),
                              Variant(static_cast<int32_t>(1))});
  // Looked up by key, because the replacement has moved to the end.
  std::shared_ptr<Object> grade = Call(set, u"Item", {Variant(u"23")}).object();
  EXPECT_EQ(Shown(Get(grade, u"ParameterPublic")), "Boolean:False");
  // The loaded parameter had ParameterRef 7. Replacing it without giving the ref drops the tie to
  // that row, so a caller who wants the row updated must pass the ref.
  EXPECT_EQ(Shown(Get(grade, u"ParameterRef")), "Integer:0");
}

TEST_F(ParameterSetTest, AddParameterOfAMissingDefinitionChangesNothing) {
  std::shared_ptr<Object> set = Loaded();
  std::optional<Error> error = ErrorOf([&] {
    Call(set, u"AddParameter", {Variant(int16_t{99}), Variant(false), Variant(u"X"), Variant(u"1"), Variant(u"P"),
                                Variant(static_cast<int32_t>(3))});
  });
  ASSERT_TRUE(error);
  // No row has ref 99, so the lookup of the definition fails, and its error number reaches the
  // caller unchanged.
  EXPECT_EQ(error->number(), 3021);
  EXPECT_EQ(Get(set, u"ParameterCount").integer(), 3);
  EXPECT_TRUE(SlotEmpty());
  // A definition deleted after the load: the parameter that had its key stays.
  db().Exec("DELETE FROM report_parameter_definition WHERE report_parameter_definition_ref = 21");
  // The key is in use here, so the lookup has to come before the old parameter is removed. In the
  // other order the failed call would leave the set without 21.
  EXPECT_EQ(ErrorNumberOf([&] {
              Call(set, u"AddParameter", {Variant(int16_t{21}), Variant(false), Variant(u"X"), Variant(u"1"),
                                          Variant(u"P"), Variant(static_cast<int32_t>(3))});
            }),
            3021);
  EXPECT_EQ(Listed(set)[0], (std::vector<std::string>{"21", "0", "Leeds", "pTown"}));
}

// AddParameter sees to the shared connection itself; privAddParameter relies on one that its
// caller has opened. Definition 21 exists, so the error is due to the empty slot and not to the
// lookup.
TEST_F(ParameterSetTest, PrivAddParameterNeedsTheSharedConnection) {
  std::shared_ptr<Object> set = New(u"ReportParameterSet");
  EXPECT_EQ(ErrorNumberOf([&] {
              Call(set, u"privAddParameter", {Variant(int16_t{21}), Variant(false), Variant(u"X"), Variant(u"1"),
                                              Variant(u"P"), Variant(static_cast<int32_t>(3))});
            }),
            3704);
  EXPECT_EQ(Get(set, u"ParameterCount").integer(), 0);
}

TEST_F(ParameterSetTest, SaveUpdatesStoredRowsInsertsNewOnesAndKeepsTheirIdentity) {
  std::shared_ptr<Object> set = Loaded();
  std::shared_ptr<Object> town = Call(set, u"Item", {Variant(u"21")}).object();
  // The quote is doubled on its way into the row, which holds it''s below, while the object goes
  // on showing it's.
  Put(town, u"ParameterValue", Variant(u"it's"));
  std::shared_ptr<Object> grade = Call(set, u"Item", {Variant(u"23")}).object();
  // The spaces at both ends are gone in the stored row, which holds 9.
  Put(grade, u"ParameterValue", Variant(u"  9 "));
  Call(set, u"SaveReportParameters");

  // Rows 5 and 7 updated, row 8 inserted for the definition that had none; one cross-reference each.
  const Rows after_first{{"5", "Since", "2023-06-30", "Stored prompt", "1", "6", "alice", "0"},
                         {"7", "Grade", "9", "Stored prompt", "0", "1", "alice", "1"},
                         {"8", "Town", "it''s", "Which town?", "0", "3", "alice", "0"}};
  // Since was not touched, yet its context changes from seed to alice: a save writes every
  // parameter of the set, not just the changed ones. Town had ParameterRef 0 and gets 8, one above
  // the highest ref in use.
  EXPECT_EQ(StoredParameters(), after_first);
  // The seeded links keep their places and take the new context; the link for row 8 is added after
  // them.
  EXPECT_EQ(CrossReferences(), (Rows{{"40", "23", "7", "alice"}, {"40", "22", "5", "alice"},
                                     {"40", "21", "8", "alice"}}));
  // The new ref must be written back to the object. If it stayed 0, the next save would take Town
  // for a new parameter and insert it a second time.
  EXPECT_EQ(Shown(Get(town, u"ParameterRef")), "Integer:8");

  // Saved again: updates only, no orphan rows.
  Call(set, u"SaveReportParameters");
  EXPECT_EQ(StoredParameters(), after_first);
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_page_instance_parameter"), 3);

  // Loaded and saved unchanged, the stored texts stay as they are.
  std::shared_ptr<Object> again = Loaded();
  // Stored values come in definition order.
  EXPECT_EQ(Listed(again), (Rows{{"21", "8", "it's", "pTown"}, {"22", "5", "2023-06-30", "pSince"},
                                 {"23", "7", "9", "pGrade"}}));
  // The load turned it''s into it's and this save doubles the quote once more, giving the same
  // text. Were either step left out, the stored value would change with each round.
  Call(again, u"SaveReportParameters");
  EXPECT_EQ(StoredParameters(), after_first);
}

TEST_F(ParameterSetTest, TextsOfEveryKindSurviveASave) {
  // The last text has two quotes of its own, just like the stored form of one quote. It must be
  // stored as a''''b and come back with both.
  const std::u16string texts[] = {
      u"O'Brien & Sons = \"best\"",
      u"caf\u00e9 \u20ac5 \u00ff",
      u"\u4e2d\u6587 \U0001F600",
      u"tab\there\r\nnext line",
      u"a''b",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(ToUtf8(text));
    // The first round inserts a row for definition 21. Later rounds load that row and update it,
    // so the texts pass through both kinds of write.
    std::shared_ptr<Object> set = Loaded();
    std::shared_ptr<Object> town = Call(set, u"Item", {Variant(u"21")}).object();
    Put(town, u"ParameterValue", Variant(text));
    // The comparison is with what the object shows after the put, not with the raw text, so
    // trimming such as that of "  9 " would not count as a loss.
    const std::string shown = Shown(Get(town, u"ParameterValue"));
    Call(set, u"SaveReportParameters");
    std::shared_ptr<Object> back = Loaded();
    EXPECT_EQ(Shown(Get(Call(back, u"Item", {Variant(u"21")}).object(), u"ParameterValue")), shown);
  }
}

TEST_F(ParameterSetTest, SavesThatWouldLoseDataWriteNothing) {
  const Rows before = StoredParameters();
  struct Case {
    const char* what;
    Variant value;
    int32_t error;
  };
  // The limit is 255 characters in stored form. The third value has only 200, but its 100 quotes
  // double and make it 300.
  const Case cases[] = {
      {"a Null value", Variant::Null(), err::kInvalidUseOfNull},
      {"a value longer than the store keeps", Variant(std::u16string(256, u'x')), err::kInvalidArgument},
      {"quotes that double past the limit", Variant(Repeated(u"'a", 100)), err::kInvalidArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<Object> set = Loaded();
    // The bad value is in the middle of the set: 21 before it would need a new row and 23 after it
    // has a valid change. A save that wrote as it went would already have inserted 21's row when
    // it met 22, so the unchanged table shows that all values are checked before the first write,
    // or that the writes are undone.
    Put(Call(set, u"Item", {Variant(u"23")}).object(), u"ParameterValue", Variant(u"changed"));
    Put(Call(set, u"Item", {Variant(u"22")}).object(), u"ParameterValue", c.value);
    EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"SaveReportParameters"); }), c.error);
    EXPECT_EQ(StoredParameters(), before);
  }
  // 255 characters as stored is kept whole.
  std::shared_ptr<Object> set = Loaded();
  // This is the longest value that fits: no quotes, so the stored length equals the 255 characters
  // given.
  Put(Call(set, u"Item", {Variant(u"22")}).object(), u"ParameterValue", Variant(std::u16string(255, u'y')));
  Call(set, u"SaveReportParameters");
  EXPECT_EQ(db().Scalar("SELECT length(parameter_value) FROM report_parameter WHERE report_parameter_ref = 5"),
            "255");
}

TEST_F(ParameterSetTest, ASetOfNoPageInstanceIsNotSaved) {
  std::shared_ptr<Object> set = New(u"ReportParameterSet");
  // An add needs no load before it, since the definition is found by its ref alone. The set still
  // has no page instance to save to.
  Call(set, u"AddParameter", {Variant(int16_t{21}), Variant(false), Variant(u"Town"), Variant(u"York"), Variant(u"P"),
                              Variant(static_cast<int32_t>(3))});
  EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"SaveReportParameters"); }), err::kInvalidArgument);
  // The two rows are the seeded ones. The next check makes sure that no link to a page instance 0
  // was written either.
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_parameter"), 2);
  EXPECT_EQ(db().Count("SELECT count(*) FROM report_page_instance_parameter WHERE report_page_instance_ref = 0"), 0);
  // An empty set has nothing to write and is no error.
  Call(New(u"ReportParameterSet"), u"SaveReportParameters");
}

TEST_F(ParameterSetTest, ClearKeepsContextAndPageInstance) {
  std::shared_ptr<Object> set = Loaded();
  Call(set, u"ClearReportParameters");
  EXPECT_EQ(Get(set, u"ParameterCount").integer(), 0);
  // The last argument is the ParameterRef. Giving 7 makes the save update the stored row 7 instead
  // of inserting a new one.
  Call(set, u"AddParameter", {Variant(int16_t{23}), Variant(false), Variant(u"Grade"), Variant(u"4"), Variant(u"P"),
                              Variant(static_cast<int32_t>(1)), Variant(int16_t{7})});
  // If the clear had dropped the page instance, this would fail with kInvalidArgument, as for a
  // set that was never loaded. The context alice can only come from the load before the clear.
  Call(set, u"SaveReportParameters");
  EXPECT_EQ(db().Rows("SELECT parameter_value, parameter_context_ref FROM report_parameter WHERE "
                      "report_parameter_ref = 7"),
            (Rows{{"4", "alice"}}));
}

TEST_F(ParameterSetTest, BadStoredRowsFailTheLoadClearly) {
  struct Case {
    const char* what;
    const char* sql;
    int32_t error;
  };
  const Case cases[] = {
      {"a stored value whose definition is gone",
       "DELETE FROM report_parameter_definition WHERE report_parameter_definition_ref = 22", 3021},
      {"a parameter ref beyond 16 bits", "UPDATE report_parameter SET report_parameter_ref = 40000 WHERE "
                                         "report_parameter_ref = 7; UPDATE report_page_instance_parameter SET "
                                         "report_parameter_ref = 40000 WHERE report_parameter_ref = 7",
       err::kOverflow},
      {"a null name", "UPDATE report_parameter SET parameter_name = NULL WHERE report_parameter_ref = 7",
       err::kInvalidUseOfNull},
      {"a null definition prompt",
       "UPDATE report_parameter_definition SET parameter_prompt = NULL WHERE report_parameter_definition_ref = 21",
       err::kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a database of its own, so that one fault cannot be the cause of the next
    // case's error.
    TestDatabase fresh;
    frame::CurrentModuleState().ConnectionString = fresh.ConnectionString();
    // The same rows in the fresh database, then the fault.
    fresh.Exec("INSERT INTO report (report_ref, report_name) VALUES (1, 'R')");
    fresh.Exec(
        "INSERT INTO report_parameter_definition (report_parameter_definition_ref, report_ref, parameter_name, "
        "parameter_pass_name, parameter_default_value, parameter_value_type, parameter_order, parameter_prompt) "
        "VALUES (21, 1, 'Town', 'pTown', 'Leeds', 3, 1, 'P'), (22, 1, 'Since', 'pSince', NULL, 6, 2, 'P')");
    fresh.Exec(
        "INSERT INTO report_parameter (report_parameter_ref, parameter_name, parameter_value, parameter_prompt, "
        "parameter_user_defined, parameter_value_type, parameter_context_ref, parameter_public) VALUES "
        "(5, 'Since', '2023-06-30', 'P', FALSE, 6, 'x', FALSE), (7, 'Grade', '5', 'P', FALSE, 1, 'x', FALSE)");
    // Row 7 belongs to definition 21 here, so both definitions have a stored value. In the last
    // case 21's stored prompt is present and the load still fails, which shows that the
    // definition's prompt is read as well.
    fresh.Exec(
        "INSERT INTO report_page_instance_parameter (report_page_instance_ref, report_parameter_definition_ref, "
        "report_parameter_ref) VALUES (40, 22, 5), (40, 21, 7)");
    // The 40000 case changes the value row and its link together, so that they still match and the
    // load gets as far as the ref, which is above the Integer limit of 32767.
    fresh.Exec(c.sql);
    std::shared_ptr<Object> set = New(u"ReportParameterSet");
    EXPECT_EQ(ErrorNumberOf([&] {
                Call(set, u"LoadReportParameters", {Variant(int16_t{40}), Variant(int16_t{1}), Variant(u"a")});
              }),
              c.error);
    EXPECT_TRUE(SlotEmpty());
    // The state must not go on naming a database whose object ends with this pass. The checks
    // above are EXPECTs, which do not leave the loop, so a failed one still gets here.
    frame::CurrentModuleState().ConnectionString = db().ConnectionString();
  }
}

TEST_F(ParameterSetTest, NullStoredValueLoadsAndRefusesToShowOrSave) {
  db().Exec("UPDATE report_parameter SET parameter_value = NULL WHERE report_parameter_ref = 7");
  std::shared_ptr<Object> set = Loaded();
  std::shared_ptr<Object> grade = Call(set, u"Item", {Variant(u"23")}).object();
  // The load accepts the Null; only reading the value raises the error. That lets a caller open
  // the set and put a new value in.
  EXPECT_EQ(ErrorNumberOf([&] { Get(grade, u"ParameterValue"); }), err::kInvalidUseOfNull);
  const Rows before = StoredParameters();
  // A save raises the same error as the read and leaves all rows alone, including those of the
  // valid parameters.
  EXPECT_EQ(ErrorNumberOf([&] { Call(set, u"SaveReportParameters"); }), err::kInvalidUseOfNull);
  EXPECT_EQ(StoredParameters(), before);
}

TEST_F(ParameterSetTest, AStoredValueOfAnotherReportsDefinitionIsAdded) {
  AddReport(2);
  AddDefinition(30, 2, "Other", "pOther", "o", 3, 1);
  // Page instance 40 gets a value for a definition of report 2, while Loaded asks for report 1.
  AddStoredValue(40, 30, 9, "Other", "x", 3);
  std::shared_ptr<Object> set = Loaded();
  // Three parameters come from report 1 and the fourth from the link alone: stored values are
  // chosen by page instance, whatever report their definition belongs to.
  EXPECT_EQ(Get(set, u"ParameterCount").integer(), 4);
  std::shared_ptr<Object> other = Call(set, u"Item", {Variant(u"30")}).object();
  EXPECT_EQ(Shown(Get(other, u"ParameterRef")), "Integer:9");
  EXPECT_EQ(Shown(Get(other, u"ParameterDefPassName")), "String:pOther");
}

}  // namespace
}  // namespace tarnbeck::testing
