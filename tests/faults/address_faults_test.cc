// The data members of address, each with every database statement failing in turn (fault_sweep.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults/address_seed.h"
#include "faults/fault_sweep.h"

namespace tarnbeck::testing {
namespace {


Variant L(int32_t value) { return Variant(value); }
Variant S(const char16_t* text) { return Variant(text); }

// A member whose insert runs through InsertAndGetIdentity, which turns a failed insert into the
// member's failure value (`failed`) with nothing else written; other failures reach the host.
FaultRule SwallowsInsert(std::string insert_head, std::string failed) {
  return [insert_head, failed](const Failure& failure) {
    if (!Starts(failure, insert_head)) return Raises(failure.error);
    Outcome out;
    out.result = failed;
    return out;
  };
}

// The address inserts raise their own error when the location row is refused, rather than going on
// to link the owner to no location.
Error AsInsertRaises(const Failure& failure) {
  if (!Starts(failure, "INSERT INTO LOCATION")) return failure.error;
  return Error(-2147217900, u"The location row was not stored: the database refused the insert", u"tarnbeck.address");
}

// The progress counter of the address inserts.
const std::vector<StepMark> kInsertSteps = {
    {"INSERT INTO LOCATION", "2"},
    {"SELECT count(*) FROM individual_loc WHERE main_location", "3"},
    {"UPDATE individual_loc SET main_location", "3"},
    {"INSERT INTO individual_loc", "4"},
    {"SELECT count(*) FROM member", "5"},
    {"COMMIT", "6"},  // the member's write lock ends with it
};

// Every failure swept here rolls back the member's whole write lock (the engine's answer to a failed
// file call, and a failed commit's), so a trapping member gives its failure result whatever it had
// reached: a result naming a row or a change that was not kept would be wrong.
//
// InsertIndividualAddress traps: "... Step: n of 6" and 0, also from counter 5 on (the location is
// gone with the rest).
Outcome InsertIndividualRule(const Failure& failure) {
  const Error error = AsInsertRaises(failure);
  if (!failure.trapping) return Raises(error);
  Outcome out;
  out.result = "L:0";
  out.last_error = StepReport(error, StepAt(failure, kInsertSteps, "1") + " of 6");
  return out;
}

Outcome InsertNeverTraps(const Failure& failure) { return Raises(AsInsertRaises(failure)); }

// The counter of AmmendLocation, mark by mark in the order its statements come: "" until the
// reading connection opens ("3"), then (individuals only) "4" for the main count, "5" for a new
// address's insert, "6" for reading the stored address, "7" deciding, "8" acting, "9" the new link
// reference and the further owners.
// The reading connection is the member's locked one, so its opening runs no statement.
const std::vector<StepMark> kAmendSteps = {
    {"SELECT setting FROM web_config WHERE global_config = 'globalDisplayAsReadOnly'", ""},
    {"SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND", "4"},
    {"SELECT count(*) FROM individual WHERE", "5"},
    {"SELECT individual_ref FROM individual_loc WHERE ind_loc_ref", "6"},
    {"SELECT setting FROM web_config WHERE global_config = 'globalLocationUpdate_", "7"},
    {"SELECT setting FROM web_config WHERE global_config = 'globalNewUpdate'", "8"},
    {"SELECT ind_loc_ref FROM individual_loc WHERE location_ref", "9"},
};
const std::vector<StepMark> kAmendOrganisationSteps = {
    {"SELECT setting FROM web_config WHERE global_config = 'globalDisplayAsReadOnly'", ""},
    {"", "3"},  // whatever comes next
};

// The counter at the last of `marks` met, in order, up to the failing statement; marks not met are
// passed over (the flows differ), except the first, before which the counter is its own.
std::string StepInOrder(const std::vector<std::string>& texts, const std::vector<StepMark>& marks) {
  std::string step = marks.front().step;
  int last = -1;
  for (const StepMark& mark : marks) {
    const int at = FindFrom(texts, last + 1, mark.prefix);
    if (at < 0 && last < 0) break;
    if (at < 0) continue;
    step = mark.step;
    last = at;
  }
  return step;
}

// A further owner's link that the database refuses ends the amendment with the library's error,
// rather than reporting the new address as stored for every owner asked for.
Error AsFurtherLinkRaises(const Failure& failure) {
  if (Starts(failure, "INSERT INTO organisation_loc")) {
    return Error(-2147217900, u"The link of the new location to organisation_ref 1 was not stored",
                 u"tarnbeck.address");
  }
  if (Starts(failure, "INSERT INTO contact_loc")) {
    return Error(-2147217900, u"The link of the new location to contact_ref 1 was not stored", u"tarnbeck.address");
  }
  return failure.error;
}

// AmmendLocation for an individual: its own counter, or the report of the nested
// InsertIndividualAddress, which traps on its own (SysDebug on); a failure the insert trapped ends the
// amendment with 0 and the insert's report, before or after the insert's counter 5.
Outcome AmendIndividualRule(const Failure& failure) {
  const std::vector<std::string> texts = UpToFailure(failure);
  const int failing = failure.number - 1;
  const int main_count = FindFrom(texts, 0, "SELECT count(*) FROM individual_loc WHERE main_location = 'Y' AND");
  const int nested = main_count < 0 ? -1 : FindFrom(texts, main_count + 1, "SELECT count(*) FROM individual WHERE");
  const int after_nested = nested < 0 ? -1 : FindFrom(texts, nested, "SELECT ind_loc_ref FROM individual_loc WHERE");
  Outcome out;
  out.result = "L:0";
  if (Starts(failure, "COMMIT")) {  // the write lock ends with the amendment, at its last counter
    if (!failure.trapping) return Raises(failure.error);
    out.last_error = StepReport(failure.error, "9");
    return out;
  }
  if (nested >= 0 && after_nested < 0) {  // in the nested insert
    const Error error = AsInsertRaises(failure);
    if (!failure.trapping) return Raises(error);
    Failure inner = failure;
    inner.before.assign(texts.begin() + nested, texts.begin() + failing);
    out.last_error = StepReport(error, StepAt(inner, kInsertSteps, "1") + " of 6");
    return out;
  }
  const Error error = after_nested >= 0 ? AsFurtherLinkRaises(failure) : failure.error;
  if (!failure.trapping) return Raises(error);
  out.last_error = StepReport(error, StepInOrder(texts, kAmendSteps));
  return out;
}

Outcome AmendOrganisationRule(const Failure& failure) {
  const Error error = AsInsertRaises(failure);
  if (!failure.trapping) return Raises(error);
  Outcome out;
  out.result = "L:0";
  out.last_error = StepReport(error, StepInOrder(UpToFailure(failure), kAmendOrganisationSteps));
  return out;
}

// AmmendLocation for a contact, updated in place: the counter stays at "3" after dispatch, and the
// nested UpdateContactAddress traps on its own (SysDebug on) with "{number}: {description}" and
// gives 0, which ends the amendment with 0.
Outcome AmendContactRule(const Failure& failure) {
  if (!failure.trapping) return Raises(failure.error);
  const std::vector<std::string> texts = UpToFailure(failure);
  const int stored = FindFrom(texts, 0, "SELECT l.location_ref");
  const bool nested = !Starts(failure, "COMMIT") && stored >= 0 &&
                      FindFrom(texts, stored + 1, "SELECT contact_ref FROM contact_loc") >= 0;
  Outcome out;
  out.result = "L:0";
  out.last_error =
      nested ? NumberedReport(failure.error) : StepReport(failure.error, StepInOrder(texts, kAmendOrganisationSteps));
  return out;
}

struct Row {
  const char* name;
  const char16_t* member;
  std::vector<Variant> args;
  FaultRule rule;
};

// Adding a member is one row.
const Row kRows[] = {
    {"InsertIndividualAddress",
     u"InsertIndividualAddress",
     {L(1), S(u""), S(u"Home"), S(u"2 Low Rd"), S(u""), S(u""), S(u"York"), S(u""), S(u"yo1 1aa"), S(u""), L(10), L(3),
      L(0), Variant(int16_t{0}), S(u"Y"), Variant(uint8_t{1}), Variant(false), S(u"note"), S(u"")},
     InsertIndividualRule},
    {"InsertOrganisationAddress",
     u"InsertOrganisationAddress",
     {L(1), S(u""), S(u"HQ"), S(u"2 Low Rd"), S(u""), S(u""), S(u"York"), S(u""), S(u"yo1 1aa"), S(u""), L(10), L(3),
      L(0), Variant(int16_t{0}), S(u"Y"), Variant(uint8_t{1}), Variant(false), S(u"note"), S(u"")},
     InsertNeverTraps},
    {"InsertContactAddress",
     u"InsertContactAddress",
     {L(1), S(u""), S(u"Desk"), S(u"2 Low Rd"), S(u""), S(u""), S(u"York"), S(u""), S(u"yo1 1aa"), S(u""), L(10), L(3),
      L(0), Variant(int16_t{0}), S(u"Y"), Variant(uint8_t{1}), S(u"note"), S(u"")},
     InsertNeverTraps},
    {"CreateIndividualLinkAddress",
     u"CreateIndividualLinkAddress",
     {L(2), L(5), L(3), S(u"Y"), Variant(uint8_t{0}), Variant(false), S(u"Work"), S(u"")},
     SwallowsInsert("INSERT INTO individual_loc", "L:0")},
    {"CreateOrganisationLinkAddress",
     u"CreateOrganisationLinkAddress",
     {L(1), L(5), L(3), S(u"Y"), Variant(uint8_t{0}), Variant(false), S(u"Branch"), S(u"")},
     SwallowsInsert("INSERT INTO organisation_loc", "L:0")},
    {"CreateContactLinkAddress",
     u"CreateContactLinkAddress",
     {L(1), L(5), L(3), S(u"Y"), Variant(uint8_t{0}), S(u"Desk"), S(u"")},
     SwallowsInsert("INSERT INTO contact_loc", "L:0")},
    {"UpdateIndividualAddress",
     u"UpdateIndividualAddress",
     {L(5),    L(7),   S(u""),      S(u"Home"),    S(u"3 New St"),
      S(u""),  S(u""), S(u"Leeds"), S(u""),        S(u"ls1 1aa"),
      S(u""),  L(10),  L(3),        L(0),          Variant(int16_t{0}),
      S(u"Y"), S(u""), S(u""),      Variant(true), S(u"moved"),
      S(u"")},
     NeverTraps},
    {"UpdateOrganisationAddress",
     u"UpdateOrganisationAddress",
     {L(5),   L(8),  S(u""), S(u"HQ"), S(u"3 New St"),      S(u""),  S(u""), S(u"Leeds"), S(u""),        S(u"ls1 1aa"),
      S(u""), L(10), L(3),   L(0),     Variant(int16_t{0}), S(u"Y"), S(u""), S(u""),      Variant(true), S(u"moved"),
      S(u"")},
     NeverTraps},
    {"UpdateContactAddress",
     u"UpdateContactAddress",
     {L(9), S(u""), S(u"Desk"), S(u"3 New St"), S(u""), S(u""), S(u"Leeds"), S(u""), S(u"ls1 1aa"), S(u""), L(10), L(3),
      L(0), Variant(int16_t{0}), S(u"Y"), S(u"getdate()"), S(u""), S(u"moved"), S(u"")},
     TrapsNumbered("L:0")},
    {"ChangeLocationOwner",
     u"ChangeLocationOwner",
     {L(5), L(9), S(u"contact")},
     // LastSql: the statement being run, the check of the link when the connection's opening failed.
     TrapsNumbered("B:False",
                   [](const Failure& failure) -> std::string {
                     if (Starts(failure, "COMMIT"))
                       return "UPDATE contact_loc SET edit_link = 1 WHERE cont_loc_ref = 9";
                     return failure.before.size() < 3 ? "SELECT count(*) FROM contact_loc WHERE cont_loc_ref = 9"
                                                      : failure.sql;
                   })},
    {"InvalidateLocation", u"InvalidateLocation", {L(7), L(8), L(9)}, NeverTraps},
    {"AddIndividual",
     u"AddIndividual",
     {S(u"Mr"), S(u"John Paul"), S(u"Brown"), S(u""), S(u""), S(u""), L(1), S(u"new"), S(u""), S(u""), S(u""), L(0),
      S(u""), S(u""), S(u"")},
     SwallowsInsert("INSERT INTO individual", "L:0")},
    {"AddOrganisation",
     u"AddOrganisation",
     {S(u"Widgets plc"), S(u""), S(u""), L(1), L(1), S(u"new")},
     SwallowsInsert("INSERT INTO organisation", "L:0")},
    {"AddContact",
     u"AddContact",
     {L(1), L(1), S(u""), S(u"Clerk"), L(1), L(1), S(u"getdate()"), S(u""), S(u"Y"), S(u"Y"), S(u"N"),
      Variant(int16_t{1}), S(u"")},
     SwallowsInsert("INSERT INTO contact", "L:0")},
    {"InsertTelephoneNumber",
     u"InsertTelephoneNumber",
     {L(20), L(1), L(0), S(u"0113"), S(u"222"), S(u""), S(u"Y"), S(u"getdate()"), S(u""), S(u"home"), S(u""), L(0)},
     SwallowsInsert("INSERT INTO telephone", "S:False")},
    {"UpdateTelephoneNumber",
     u"UpdateTelephoneNumber",
     {L(1), L(21), L(1), L(-1), S(u"0113"), S(u"333"), S(u"Blank"), S(u"Y"), S(u""), S(u"getdate()"), S(u"fax now"),
      S(u"")},
     NeverTraps},
    {"AmmendLocationNewIndividualAddress",
     u"AmmendLocation",
     {S(u"individual"),
      L(2),
      L(0),
      S(u""),
      S(u"Home"),
      S(u"4 Side St"),
      S(u""),
      S(u""),
      S(u"Hull"),
      S(u""),
      S(u"hu1 1aa"),
      S(u""),
      L(10),
      S(u"N"),
      L(3),
      S(u"Add1,Address:|Town,Town|"),
      Variant(false),
      Variant(false),
      L(0),
      L(1),
      L(1),
      L(0),
      S(u""),
      S(u"")},
     AmendIndividualRule},
    {"AmmendLocationReplacesIndividualAddress",
     u"AmmendLocation",
     {S(u"INDIVIDUAL"), L(1),           L(7),   S(u""), S(u""), S(u"9 Far Rd"), S(u""), S(u""),
      S(u"Leeds"),      S(u""),         S(u""), S(u""), L(0),   S(u"Y"),        L(3),   S(u"Add1,Address:|"),
      Variant(false),   Variant(false), L(0),   L(0),   L(0),   L(0),           S(u""), S(u"")},
     AmendIndividualRule},
    {"AmmendLocationUpdatesOrganisationAddress",
     u"AmmendLocation",
     {S(u"ORGANISATION"), L(1),           L(8),   S(u""), S(u""), S(u"9 Far Rd"), S(u""), S(u""),
      S(u"Leeds"),        S(u""),         S(u""), S(u""), L(0),   S(u"Y"),        L(3),   S(u""),
      Variant(false),     Variant(false), L(0),   L(0),   L(0),   L(1),           S(u""), S(u"")},
     AmendOrganisationRule},
    {"AmmendLocationUpdatesContactAddress",
     u"AmmendLocation",
     {S(u"Contact"),  L(1),           L(9),   S(u""), S(u"Desk"), S(u"9 Far Rd"), S(u""), S(u""),
      S(u"Leeds"),    S(u""),         S(u""), S(u""), L(0),       S(u"Y"),        L(3),   S(u""),
      Variant(false), Variant(false), L(0),   L(0),   L(0),       L(1),           S(u""), S(u"")},
     AmendContactRule},
    {"GetSalutationName", u"GetSalutationName", {S(u"Dr"), S(u"Who"), S(u"John"), S(u""), S(u"J"), S(u"")}, NeverTraps},
    {"GetKnownAsName", u"GetKnownAsName", {S(u"Dr"), S(u"Who"), S(u"John Paul"), S(u""), S(u"J"), S(u"")}, NeverTraps},
    {"GetLabelName", u"GetLabelName", {S(u"Dr"), S(u"Who"), S(u"John"), S(u""), S(u"J"), S(u"")}, NeverTraps},
};

class AddressFaults : public ::testing::TestWithParam<Row> {};

TEST_P(AddressFaults, EveryStatementFailsInTurn) {
  const Row& row = GetParam();
  SweepMember({std::string("address.") + row.name, kAddressSeed, WithDemo::kNo,
               Calling(u"tarnbeck.address", row.member, row.args), row.rule});
}

INSTANTIATE_TEST_SUITE_P(DataMembers, AddressFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnbeck::testing
