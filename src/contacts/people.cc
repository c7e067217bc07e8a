// People and organisations: new individuals and organisations with their member rows, and the
// contacts that join a person to an organisation.
#include <array>
#include <string>
#include <string_view>

#include "contacts/owner_kind.h"
#include "contacts/sql_pieces.h"
#include "contacts/text_ops.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/writing_member.h"
#include "tarnbeck/address.h"
#include "tarnbeck/convert.h"

namespace tarnbeck {
namespace {

using contacts::Quoted;

const std::u16string kNoConnection;  // "use the stored connection string"

// "'text', " as given (not trimmed), or "null, ".
std::u16string TextPiece(const std::u16string& value) {
  // The trailing comma lets pieces be joined in column order, so this cannot supply the last value
  // of a list.
  return value.empty() ? std::u16string(u"null, ") : Quoted(value) + u", ";
}

// Zero and negative numbers mean "not given": 3 becomes "3, " while 0 and -1 become "null, ".
std::u16string NumberPiece(int32_t value) { return value < 1 ? std::u16string(u"null, ") : Decimal(value) + u", "; }

// "GetDate(), " for "getdate()" in any case, else the text piece.
std::u16string ValidityPiece(const std::u16string& value) {
  // GetDate() must stay outside quotes, or the database would receive those characters as a text
  // instead of calling the function.
  return contacts::IsGetDate(value) ? std::u16string(u"GetDate(), ") : TextPiece(value);
}

// The separator is part of `yes` and `no`, so the caller decides what follows the flag:
// AddOrganisation closes its value list by passing pieces that end in a parenthesis.
std::u16string FlagPiece(const std::u16string& value, std::u16string_view yes, std::u16string_view no) {
  return std::u16string(value == u"Y" ? yes : no);
}

// The gender a title implies: "M", "F" or "" when it implies none. The title must be one of the
// listed titles as a whole (in any letter case): a part of one, such as "R" of "MR", implies nothing.
std::u16string_view GenderOfTitle(const std::u16string& title) {
  static constexpr std::array<std::u16string_view, 5> kMale = {u"MR", u"SIR", u"LORD", u"MASTER", u"MR."};
  static constexpr std::array<std::u16string_view, 8> kFemale = {u"MRS", u"MISS",  u"MADAM", u"LADY",
                                                                 u"MS",  u"MISS.", u"MRS.",  u"MS."};
  // Both lists are in capitals because the title is raised to capitals before the comparison:
  // "Mrs" matches MRS and gives "F", while "Dr" is in neither list and gives "".
  const std::u16string upper = contacts::UpperCase(title);
  for (std::u16string_view female : kFemale) {
    if (upper == female) {
      return u"F";
    }
  }
  for (std::u16string_view male : kMale) {
    if (upper == male) {
      return u"M";
    }
  }
  return u"";
}

}  // namespace

// Builds the insert one value at a time, in the order of its column list, then adds a member row
// for the new individual. Gender and Forenames are in-out: the caller may get back a gender taken
// from the title and forenames shortened by the known-as step. Returns the new identity, or 0 when
// there is none.
int32_t address::AddIndividual(const std::u16string& Title, std::u16string& Forenames, const std::u16string& Surname,
                               std::u16string& Gender, const std::u16string& DateOfBirth, const std::u16string& Honours,
                               const int32_t& Status, const std::u16string& Comments,
                               const std::u16string& PreviousSurname, const std::u16string& Overseas,
                               const std::u16string& ExlcudeDirectMailing, const int32_t& IndividualType,
                               const std::u16string& NINumber, const std::u16string& ConectionString,
                               const std::u16string& Salutation) {
  // The caller's connection string is used here alone; the statements below pass kNoConnection, so
  // this object has to be constructed before them.
  const frame::WritingMember member({{Title, u"Title"},
                                     {Forenames, u"Forenames"},
                                     {Surname, u"Surname"},
                                     {Gender, u"Gender"},
                                     {DateOfBirth, u"DateOfBirth"},
                                     {Honours, u"Honours"},
                                     {Comments, u"Comments"},
                                     {PreviousSurname, u"PreviousSurname"},
                                     {Overseas, u"Overseas"},
                                     {ExlcudeDirectMailing, u"ExlcudeDirectMailing"},
                                     {NINumber, u"NINumber"},
                                     {Salutation, u"Salutation"}},
                                    ConectionString);
  // A gender the caller gave is kept. With an empty one, "Mrs" sets "F"; a title that implies
  // nothing leaves it empty, and the column is written as null.
  if (Gender.empty() && !Title.empty()) {
    std::u16string_view gender = GenderOfTitle(Title);
    if (!gender.empty()) {
      Gender = gender;
    }
  }
  // The initials and the name condition follow Forenames as it stands at each derived name: the
  // known-as name reduces it to its first word, and the salutation and label names are made from that.
  std::u16string initials;
  // Besides answering whether there is anything to build a name from, each call refreshes
  // `initials`, so it must run before `initials` is read and again once Forenames has changed.
  auto name_condition = [&] {
    initials = ToText(GetInitials(Forenames));
    return !(Title.empty() && Honours.empty() && Surname.empty() && initials.empty());
  };

  std::u16string sql =
      u"INSERT INTO individual (individual_status, title, forenames, initials, surname, honours, known_as, "
      u"salutation, label_name, date_of_birth, gender, comments, previous_surname, overseas, exclude_direct_m, type, "
      u"ni_number) VALUES (";
  sql += NumberPiece(Status);
  sql += TextPiece(Title);
  // Written before GetKnownAsName runs, so the column keeps the forenames in full: "Mary Ann" is
  // stored whole although Forenames is "Mary" afterwards.
  sql += TextPiece(Forenames);
  // Held in a variable because the call also fills `initials`, which the next statement writes.
  const bool known_as_condition = name_condition();
  sql += Forenames.empty() ? std::u16string(u"null, ") : Quoted(initials) + u", ";
  sql += TextPiece(Surname);
  sql += TextPiece(Honours);
  // When the condition is false GetKnownAsName is not called, and Forenames keeps the value the
  // caller passed.
  sql += known_as_condition
             ? Quoted(ToText(GetKnownAsName(Title, Surname, Forenames, Honours, initials, kNoConnection))) + u", "
             : std::u16string(u"null, ");
  // Forenames is final from here on: one condition serves the salutation and label names.
  const bool label_condition = name_condition();
  // A salutation from the caller wins over a derived one. The derived one uses the initials just
  // recomputed from the shortened Forenames, not those stored in the initials column.
  if (!Salutation.empty()) {
    sql += TextPiece(Salutation);
  } else if (label_condition) {
    sql += Quoted(ToText(GetSalutationName(Title, Surname, Forenames, Honours, initials, kNoConnection))) + u", ";
  } else {
    sql += u"null, ";
  }
  // Kept in a variable so that the label_name column and the member's account name hold the same
  // text.
  const std::u16string label_name =
      label_condition ? ToText(GetLabelName(Title, Surname, Forenames, Honours, initials, kNoConnection))
                      : std::u16string();
  sql += label_condition ? Quoted(label_name) + u", " : std::u16string(u"null, ");
  sql += TextPiece(DateOfBirth);
  sql += TextPiece(Gender);
  sql += TextPiece(Comments);
  sql += TextPiece(PreviousSurname);
  sql += TextPiece(Overseas);
  sql += ExlcudeDirectMailing.empty() ? std::u16string(u"null,") : Quoted(ExlcudeDirectMailing) + u", ";
  sql += NumberPiece(IndividualType);
  // The last value closes the parenthesis itself, which is why TextPiece, with its trailing comma,
  // is not used.
  sql += NINumber.empty() ? std::u16string(u"null) ") : Quoted(NINumber) + u")";

  const int32_t id = ToInt32(frame::InsertAndGetIdentity(sql, kNoConnection));
  // An id of 0 means the insert gave no identity, so there is no row for a member to refer to and
  // the second insert is skipped.
  if (id != 0) {
    // The account name is the label name, made from the same arguments as above.
    sql = u"INSERT INTO member (individual_ref, account_name) VALUES (" + Decimal(id) + u"," +
          (label_condition ? Quoted(label_name) : std::u16string(u"null")) + u")";
    frame::ExecuteSql(sql, kNoConnection);
  }
  // Holds the last statement built: the member insert after success, the individual insert when no
  // identity came back.
  last_sql_ = sql;
  return id;
}

// Inserts the organisation and then its member row, with the company name standing in for missing
// names. Given only the company name "Mill Farm", the columns company_name, trading_as, label_name
// and account_name all receive 'Mill Farm'. Returns the new identity, or 0 when there is none, in
// which case no member row is written.
int32_t address::AddOrganisation(const std::u16string& CompanyName, const std::u16string& TradingName,
                                 const std::u16string& labelname, const int32_t& OrganisationType,
                                 const int32_t& OrganisationStatus, const std::u16string& Comments,
                                 const std::u16string& Overseas, const std::u16string& HeadOffice,
                                 const std::u16string& ExcludeDirectM, const std::u16string& connectionString) {
  const frame::WritingMember member({{CompanyName, u"CompanyName"},
                                     {TradingName, u"TradingName"},
                                     {labelname, u"labelname"},
                                     {Comments, u"Comments"}},
                                    connectionString);
  std::u16string sql =
      u"INSERT INTO organisation (type, company_name, trading_as, label_name, overseas, head_office, comments, "
      u"status, exclude_direct_m) VALUES (" +
      NumberPiece(OrganisationType) + TextPiece(CompanyName) +
      TextPiece(TradingName.empty() ? CompanyName : TradingName) +
      TextPiece(labelname.empty() ? CompanyName : labelname) + FlagPiece(Overseas, u"'Y', ", u"null, ") +
      FlagPiece(HeadOffice, u"'Y', ", u"null, ") + TextPiece(Comments) + NumberPiece(OrganisationStatus) +
      FlagPiece(ExcludeDirectM, u"'Y') ", u"null) ");
  const int32_t id = ToInt32(frame::InsertAndGetIdentity(sql, kNoConnection));
  if (id != 0) {
    // Follows the same fallback as label_name above, so both columns agree. The space after the
    // quoted label lies outside the literal and does not become part of the name.
    const std::u16string account = !labelname.empty()     ? Quoted(labelname) + u" "
                                   : !CompanyName.empty() ? Quoted(CompanyName)
                                                          : std::u16string(u"null");
    sql = u"INSERT INTO member (organisation_ref, account_name) VALUES (" + Decimal(id) + u", " + account + u")";
    frame::ExecuteSql(sql, kNoConnection);
  }
  last_sql_ = sql;
  return id;
}

// Joins a person to an organisation in a fixed order: check both references, settle the two main
// marks, clear the marks they replace, then insert. MainContact, MainOrganisation and DisplayName
// are in-out, so the caller sees the values that were filled in.
int32_t address::AddContact(const int32_t& organisationRef, const int32_t& individualRef, std::u16string& DisplayName,
                            const std::u16string& JobTitle, const int32_t& ContactStatus, const int32_t& ContactType,
                            const std::u16string& ValidFrom, const std::u16string& ValidTo, std::u16string& MainContact,
                            std::u16string& MainOrganisation, const std::u16string& ExcludeDirectM, const int16_t& Rank,
                            const std::u16string& connectionString) {
  const frame::WritingMember member(
      {{DisplayName, u"DisplayName"}, {JobTitle, u"JobTitle"}, {ValidFrom, u"ValidFrom"}, {ValidTo, u"ValidTo"}},
      connectionString);
  // Both checks come before the updates below, so a reference that names no row raises while the
  // existing contacts still have their marks.
  contacts::RequireRow(u"organisation", u"organisation_ref", organisationRef);
  contacts::RequireRow(u"individual", u"individual_ref", individualRef);
  const std::u16string organisation = Decimal(organisationRef);
  const std::u16string individual = Decimal(individualRef);
  // Selects contacts valid now: an open start or one in the past, and an open end or one not yet
  // passed. It ends in AND, so each use must append a further condition.
  constexpr std::u16string_view kCurrent =
      u"SELECT count(*) AS cnt FROM contact WHERE (valid_from IS null OR valid_from < getDate()) AND (valid_to IS "
      u"null OR valid_to >= getDate()) AND ";
  // An organisation with no current main contact gets this one, even if the caller passed "N". A
  // main contact whose valid_to has passed is not counted.
  if (contacts::LookupNumber(std::u16string(kCurrent) + u" main_contact = 'Y' AND organisation_ref = " +
                             organisation) == 0 &&
      contacts::UpperCase(MainContact) != u"Y") {
    MainContact = u"Y";
  }
  // The same rule from the person's side: without a current main organisation, this contact
  // becomes the main one.
  if (contacts::LookupNumber(std::u16string(kCurrent) + u"main_organisation = 'Y' AND individual_ref = " +
                             individual) == 0 &&
      contacts::UpperCase(MainOrganisation) != u"Y") {
    MainOrganisation = u"Y";
  }
  // Runs after the defaults so that a mark set there also displaces older ones, including marks on
  // expired contacts that the counts ignored. Both updates must precede the insert; run later,
  // they would clear the new row's own mark.
  if (contacts::UpperCase(MainOrganisation) == u"Y") {
    frame::ExecuteSql(
        u"UPDATE contact SET main_organisation = null WHERE main_organisation = 'Y' AND individual_ref = " + individual,
        kNoConnection);
  }
  if (contacts::UpperCase(MainContact) == u"Y") {
    frame::ExecuteSql(
        u"UPDATE contact SET main_contact = null WHERE main_contact= 'Y' AND organisation_ref = " + organisation,
        kNoConnection);
  }
  // Falls back to the individual's label name; if that is empty too, TextPiece writes null.
  if (DisplayName.empty()) {
    DisplayName = ToText(
        frame::LookupText(u"SELECT label_name FROM individual WHERE individual_ref = " + individual, kNoConnection));
  }
  // Rank is written as it stands, so 0 is stored as 0, whereas NumberPiece turns a status or type
  // of 0 into null. An unset ExcludeDirectM is stored as 'N', not null as for the main marks.
  const std::u16string sql =
      u"INSERT INTO contact (organisation_ref, individual_ref, job_title, display_name, contact_status, type, "
      u"valid_from, valid_to, main_contact, main_organisation, exclude_direct_m, rank) VALUES (" +
      organisation + u", " + individual + u", " + TextPiece(JobTitle) + TextPiece(DisplayName) +
      NumberPiece(ContactStatus) + NumberPiece(ContactType) + ValidityPiece(ValidFrom) + ValidityPiece(ValidTo) +
      FlagPiece(MainContact, u"'Y', ", u"null, ") + FlagPiece(MainOrganisation, u"'Y', ", u"null, ") +
      FlagPiece(ExcludeDirectM, u"'Y', ", u"'N', ") + Decimal(Rank) + u") ";
  const int32_t id = ToInt32(frame::InsertAndGetIdentity(sql, kNoConnection));
  // Keeps the insert alone; the updates that cleared older marks are not recorded here.
  last_sql_ = sql;
  return id;
}

}  // namespace tarnbeck
