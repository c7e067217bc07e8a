// ReportPageInstance against the embedded store: insert then update, the stored page name, the two
// override lists and their lookups.
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace tarnbeck::testing {
namespace {

// Every test starts with report 1 and its one definition, 21, whose default value is "Leeds". Page
// instances are left to the tests, so that the first one saved in an empty table gets ref 1.
class PageInstanceTest : public ReportStoreTest {
 protected:
  void SetUp() override {
    ReportStoreTest::SetUp();
    AddReport(1);
    AddDefinition(21, 1, "Town", "pTown", "Leeds", 3, 1);
  }
  // Rows are compared as text, in the column order of the query: instance ref, report ref, name,
  // page report ref, status, user context. The name and context appear in their stored form, with
  // quotes doubled.
  Rows Pages() {
    return db().Rows(
        "SELECT report_page_instance_ref, report_ref, page_name, page_report_ref, page_report_status, context_user "
        "FROM report_page_instance ORDER BY 1");
  }
  // Reads a list as "key=value" texts by asking for positions 1, 2, 3 and so on until one fails.
  // An empty list fails at position 1 and gives an empty result.
  static std::vector<std::string> Keys(const std::shared_ptr<Object>& page, std::u16string_view item) {
    std::vector<std::string> keys;
    for (int16_t i = 1;; ++i) {
      std::optional<Error> error;
      Variant pair;
      error = ErrorOf([&] { pair = Call(page, item, {Variant(i)}); });
      if (error) {
        // The end of the list must show as an out of range error. Another error also ends the
        // loop, but is reported here, so it cannot pass for a short list.
        EXPECT_EQ(error->number(), err::kSubscriptOutOfRange);
        return keys;
      }
      keys.push_back(ToUtf8(Get(pair.object(), u"ParameterKey").string()) + "=" +
                     ToUtf8(Get(pair.object(), u"ParameterValue").string()));
    }
  }
};

// The ref decides what a save does: at 0 the page is inserted and takes the new ref, 1, and from
// then on the same object updates that row.
TEST_F(PageInstanceTest, FirstSaveInsertsAndLaterSavesUpdate) {
  std::shared_ptr<Object> page = New(u"ReportPageInstance");
  EXPECT_EQ(Shown(Get(page, u"ReportPageInstanceRef")), "Integer:0");
  EXPECT_EQ(Shown(Get(page, u"PageReportStatus")), "Long:0");
  Put(page, u"ReportRef", Variant(int16_t{1}));
  Put(page, u"PageName", Variant(u"Bob's page"));
  Put(page, u"PageReportRef", Variant(int16_t{3}));
  Put(page, u"PageReportStatus", Variant(static_cast<int32_t>(2)));
  Put(page, u"ReportPageUserContext", Variant(u"o'neill"));
  Call(page, u"SavePageInstance");
  // The insert does not pass the status.
  EXPECT_EQ(Pages(), (Rows{{"1", "1", "Bob''s page", "3", "0", "o''neill"}}));
  EXPECT_EQ(Shown(Get(page, u"ReportPageInstanceRef")), "Integer:1");
  EXPECT_EQ(Shown(Get(page, u"PageName")), "String:Bob's page");

  // The update passes the status, not the report ref.
  Put(page, u"ReportRef", Variant(int16_t{9}));
  // Report ref 9 has just been put on the object, yet the row keeps 1. The page report ref changes
  // to 4, and the status of 2 put before the first save reaches the row only now.
  Put(page, u"PageReportRef", Variant(int16_t{4}));
  Call(page, u"SavePageInstance");
  EXPECT_EQ(Pages(), (Rows{{"1", "1", "Bob''s page", "4", "2", "o''neill"}}));

  // Loaded and saved again: the name is stored as it was.
  std::shared_ptr<Object> loaded = New(u"ReportPageInstance");
  // A second object goes through the whole round: stored with a doubled quote, shown with one,
  // stored doubled again. A save that doubled the stored form once more would leave four quotes in
  // the row.
  Call(loaded, u"LoadPageInstance", {Variant(int16_t{1}), Variant(u"o'neill")});
  EXPECT_EQ(Shown(Get(loaded, u"PageName")), "String:Bob's page");
  EXPECT_EQ(Shown(Get(loaded, u"ReportPageUserContext")), "String:o'neill");
  EXPECT_EQ(Shown(Get(loaded, u"ReportRef")), "Integer:1");
  EXPECT_EQ(Shown(Get(loaded, u"PageReportStatus")), "Long:2");
  Call(loaded, u"SavePageInstance");
  EXPECT_EQ(Pages(), (Rows{{"1", "1", "Bob''s page", "4", "2", "o''neill"}}));
}

// The page has no ref until its own row is inserted, so the parameters have to be written after
// it. The cross-reference then carries page 1, definition 21 and the new parameter row 1.
TEST_F(PageInstanceTest, ParametersOfANewPageAreSavedUnderItsNewRef) {
  std::shared_ptr<Object> page = New(u"ReportPageInstance");
  Put(page, u"ReportRef", Variant(int16_t{1}));
  std::shared_ptr<Object> set = Get(page, u"ParameterSet").object();
  EXPECT_EQ(Get(page, u"ParameterSet").object(), set);  // the set itself, each time
  Call(set, u"AddParameter", {Variant(int16_t{21}), Variant(false), Variant(u"Town"), Variant(u"York"), Variant(u"P"),
                              Variant(static_cast<int32_t>(3))});
  Call(page, u"SavePageInstance");
  EXPECT_EQ(db().Rows("SELECT report_page_instance_ref, report_parameter_definition_ref, report_parameter_ref "
                      "FROM report_page_instance_parameter"),
            (Rows{{"1", "21", "1"}}));
  // The value given to AddParameter is stored, not the definition's default "Leeds".
  EXPECT_EQ(db().Rows("SELECT parameter_value FROM report_parameter"), (Rows{{"York"}}));
}

// The page and its parameters are saved as one whole. The page name is changed first, so a save
// that wrote the page before finding the bad parameter would show in the page rows.
TEST_F(PageInstanceTest, NothingIsWrittenWhenAPartCannotBeStored) {
  AddPageInstance(40, 1, "Mine", 1);
  AddStoredValue(40, 21, 5, "Town", "Leeds", 3);
  std::shared_ptr<Object> page = New(u"ReportPageInstance");
  Call(page, u"LoadPageInstance", {Variant(int16_t{40}), Variant(u"a")});
  Put(page, u"PageName", Variant(u"Renamed"));
  Put(Call(Get(page, u"ParameterSet").object(), u"Item", {Variant(int16_t{1})}).object(), u"ParameterValue",
      Variant::Null());
  const Rows before = Pages();
  EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"SavePageInstance"); }), err::kInvalidUseOfNull);
  // The parameter is made storable again, which leaves the name as the one fault of the second
  // attempt. That name has 256 characters. "ok" must not be written either, so the stored value is
  // still "Leeds" at the end.
  Put(Call(Get(page, u"ParameterSet").object(), u"Item", {Variant(int16_t{1})}).object(), u"ParameterValue",
      Variant(u"ok"));
  Put(page, u"PageName", Variant(std::u16string(256, u'n')));
  EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"SavePageInstance"); }), err::kInvalidArgument);
  EXPECT_EQ(Pages(), before);
  EXPECT_EQ(db().Rows("SELECT parameter_value FROM report_parameter"), (Rows{{"Leeds"}}));
}

// Each fault is made directly in the table, and the load has to report it instead of filling in a
// default. The ref 70000 is above 32767, the most a 16-bit field can hold.
TEST_F(PageInstanceTest, LoadFailures) {
  AddPageInstance(40, 1, "Mine", 1);
  struct Case {
    const char* what;
    const char* sql;
    int32_t error;
  };
  const Case cases[] = {
      {"no such page instance", "DELETE FROM report_page_instance", 3021},
      {"a null page name", "UPDATE report_page_instance SET page_name = NULL", err::kInvalidUseOfNull},
      {"a null status", "UPDATE report_page_instance SET page_report_status = NULL", err::kInvalidUseOfNull},
      {"a report ref beyond 16 bits", "UPDATE report_page_instance SET report_ref = 70000", err::kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row spoiled by the previous case is removed and a good one put back, so each load meets
    // one fault.
    db().Exec("DELETE FROM report_page_instance");
    AddPageInstance(40, 1, "Mine", 1);
    db().Exec(c.sql);
    std::shared_ptr<Object> page = New(u"ReportPageInstance");
    EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"LoadPageInstance", {Variant(int16_t{40}), Variant(u"a")}); }),
              c.error);
    // A failed load must also take its connection out of the module state, where later calls would
    // find it.
    EXPECT_EQ(frame::CurrentModuleState().ReportConnection, nullptr);
  }
}

// Adding "x" after "X" removes the old pair and appends the new one, so the order becomes Y, x and
// the spelling is that of the last add. Both lists belong to the object and not to the stored
// page, which is why loading page 40 leaves them as they were.
TEST_F(PageInstanceTest, PairListsReplaceByKeyInAnyCaseAndSurviveALoad) {
  AddPageInstance(40, 1, "Mine", 1);
  std::shared_ptr<Object> page = New(u"ReportPageInstance");
  Call(page, u"AddTempParameter", {Variant(u"X"), Variant(u"1")});
  Call(page, u"AddTempParameter", {Variant(u"Y"), Variant(u"2")});
  Call(page, u"AddTempParameter", {Variant(u"x"), Variant(u"3")});
  EXPECT_EQ(Keys(page, u"PageInstanceTempParameterItem"), (std::vector<std::string>{"Y=2", "x=3"}));
  Call(page, u"AddUserDefinedParameter", {Variant(u"Town"), Variant(u"Hull")});
  Call(page, u"LoadPageInstance", {Variant(int16_t{40}), Variant(u"a")});
  EXPECT_EQ(Keys(page, u"PageInstanceTempParameterItem"), (std::vector<std::string>{"Y=2", "x=3"}));
  EXPECT_EQ(Keys(page, u"PageInstanceUserDefinedParameterItem"), (std::vector<std::string>{"Town=Hull"}));
  EXPECT_EQ(Get(Call(page, u"PageInstanceUserDefinedParameterItem", {Variant(u"TOWN")}).object(), u"ParameterValue")
                .string(),
            u"Hull");
}

// An index is either a position counted from 1 or a key matched in any case. The two Check methods
// answer false for an index that fits nothing, even Null or empty text, while the item and remove
// methods raise an error.
TEST_F(PageInstanceTest, LookupsAndRemovals) {
  std::shared_ptr<Object> page = New(u"ReportPageInstance");
  Call(page, u"AddTempParameter", {Variant(u"A"), Variant(u"1")});
  Call(page, u"AddTempParameter", {Variant(u"B"), Variant(u"2")});
  struct Case {
    Variant index;
    bool exists;
  };
  // A position beyond the list names no pair (answering true would have a caller read a pair that is
  // not there).
  const Case cases[] = {
      {Variant(u"a"), true},          {Variant(u"b"), true},          {Variant(u"c"), false},
      {Variant(int16_t{1}), true},    {Variant(int16_t{2}), true},    {Variant(int16_t{99}), false},
      {Variant(int16_t{0}), false},   {Variant(int16_t{-1}), false},  {Variant::Null(), false},
      {Variant(u""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.index));
    EXPECT_EQ(Call(page, u"CheckInstanceTempParameterExists", {c.index}).boolean(), c.exists);
    // This list is empty, so the answer is false even for the keys that the temp list holds: the
    // two lists do not share pairs.
    EXPECT_FALSE(Call(page, u"CheckInstanceUserDefinedParameterExists", {c.index}).boolean());
  }
  // The error tells the kind of index: an unknown key is an invalid argument, a position past the
  // end is a subscript out of range.
  EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"RemoveUserDefinedParameter", {Variant(u"A")}); }), err::kInvalidArgument);
  EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"RemoveTempParameter", {Variant(int16_t{3})}); }),
            err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorNumberOf([&] { Call(page, u"PageInstanceTempParameterItem", {Variant(u"zz")}); }),
            err::kInvalidArgument);
  // Removing position 1 takes out A and leaves B, which is then removed by its key in the other
  // case.
  Call(page, u"RemoveTempParameter", {Variant(int16_t{1})});
  EXPECT_EQ(Keys(page, u"PageInstanceTempParameterItem"), (std::vector<std::string>{"B=2"}));
  Call(page, u"RemoveTempParameter", {Variant(u"b")});
  EXPECT_EQ(Keys(page, u"PageInstanceTempParameterItem"), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace tarnbeck::testing
