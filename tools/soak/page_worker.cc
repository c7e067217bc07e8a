/*
 * Plays member-page flows against the library for one soak worker and checks each result against a
 * model of what the database should then hold. A worker repeatedly picks a flow at random: a join,
 * a repeat join of a stored member, or an address change. Each flow sets up fresh page objects,
 * calls the library by member name and updates the worker's ledger once its checks have passed. A
 * failed step is noted in the ledger and its owner is left out of later flows, so one failure does
 * not spread. Workers share the byte counter of their ledgers and what their setup points to, such
 * as the stop flag and the reference join form.
 */
#include "soak/page_worker.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <random>

#include "data/connection.h"
#include "data/recordset.h"
#include "frame/general_sql.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck::soak {

namespace {

using Args = std::vector<Variant>;

// Summed over all workers with relaxed atomics, since it is only a figure and orders no other
// data. It holds the growth since the start: the owners a worker is given are not added to it.
std::atomic<int64_t> ledger_bytes{0};

// Counts the reserved capacity, not the length, because a string keeps its buffer when its text
// gets shorter.
int64_t Footprint(const std::u16string& s) { return static_cast<int64_t>(s.capacity() * sizeof(char16_t)); }

// Covers the owner, its array of open links and their strings. A string field added to either
// model must be added here too, or the ledger's share of the heap growth is understated.
int64_t Footprint(const OwnerModel& owner) {
  int64_t n = static_cast<int64_t>(sizeof(OwnerModel) + owner.open.capacity() * sizeof(LinkModel)) +
              Footprint(owner.surname) + Footprint(owner.forenames) + Footprint(owner.telephone) +
              Footprint(owner.email);
  for (const LinkModel& l : owner.open) {
    for (const std::u16string* s : {&l.differentiator, &l.display_name, &l.address1, &l.address2, &l.town, &l.county,
                                    &l.postcode, &l.country, &l.comments}) {
      n += Footprint(*s);
    }
  }
  return n;
}

constexpr char16_t kCounty[] = u"Fellshire";
constexpr char16_t kCountyUpper[] = u"FELLSHIRE";
constexpr char16_t kTown[] = u"Ashby Carr\u00F3w";
constexpr char16_t kCountry[] = u"United Kingdom";
constexpr int32_t kCountryRef = 44;
constexpr char16_t kValidator[] = u"Add1,Address:|Town,Town|Postcode,Postcode";

// A failed step: the call and what it gave or raised.
struct StepFailure {
  // Not derived from std::exception, so the handler for it in Run is the one that catches it; a
  // Fail outside Run's try block would also escape RunWorker.
  std::string what;
};

// Takes the caller's own slots, so values the library writes back can be read after the call, as
// with the link reference in slot 2 of AmmendLocation.
Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, Args& args) {
  return object->Invoke(member, CallKind::kMethod, args);
}

// For argument lists built in the call itself; whatever is written back is lost with the
// temporary.
Variant Call(const std::shared_ptr<Object>& object, std::u16string_view member, Args&& args) {
  return object->Invoke(member, CallKind::kMethod, args);
}

[[noreturn]] void Fail(std::u16string_view step, const std::u16string& detail) {
  throw StepFailure{ToUtf8(step) + ": " + ToUtf8(detail)};
}

std::u16string Decimal(int64_t n) { return FromUtf8(std::to_string(n)); }

// Gives the Variant a 16-bit integer, where a bare int literal would give a 32-bit one. Values
// must fit: the largest passed here is 4092.
Variant Int16(int v) { return Variant(static_cast<int16_t>(v)); }

// The display name the library builds from the address: "Address1, Town, COUNTY".
std::u16string DisplayName(const std::u16string& address1) { return address1 + u", " + kTown + u", " + kCountyUpper; }

// The rows of `sql` through the data layer, as a page reads them (each value as text, null as "").
std::vector<std::vector<std::u16string>> PageQuery(const std::u16string& sql, const std::u16string& cs) {
  // Each query opens and closes a connection of its own, so nothing is carried from one page step
  // to the next.
  data::Connection connection;
  connection.Open(cs);
  data::Recordset rows;
  rows.Open(sql, connection);
  std::vector<std::vector<std::u16string>> out;
  // A recordset left closed by its statement has no rows to step through, hence the IsOpen test
  // before Eof; the result is then an empty list.
  while (rows.IsOpen() && !rows.Eof()) {
    std::vector<std::u16string> row;
    for (int32_t i = 0; i < rows.fields().Count(); ++i) row.push_back(ToTextNullAsEmpty(rows.Value(i)));
    out.push_back(std::move(row));
    rows.MoveNext();
  }
  rows.Close();
  connection.Close();
  return out;
}

// One thread's state for the whole run. The object is good for one Run, which moves the ledger
// out.
class Worker {
 public:
  // The random sequence depends on seed and index alone, so a run's choices can be repeated: seed
  // 1 gives worker 3 the value 7922, seed 2 gives it 15841. The initialisers read setup_, not the
  // parameter, which has already been moved from.
  explicit Worker(WorkerSetup setup)
      : setup_(std::move(setup)),
        rng_(setup_.options->seed * 7919u + static_cast<uint32_t>(setup_.index)),
        texts_(std::make_shared<MemoryHostDictionary>()) {
    ledger_.index = setup_.index;
    ledger_.owners = setup_.given;
    // Half the workers run with the host's setting cache filled, half read every setting from the
    // table: the pages must come out the same.
    settings_ = setup_.index % 2 == 1 ? LoadSettingCache(setup_.connection_string)
                                      : std::static_pointer_cast<Object>(std::make_shared<MemoryHostDictionary>());
  }

  // The stop flag is read between flows, so a flow that has begun runs to its end. A bound of 0 or
  // less means no limit, and a failed flow counts towards the bound.
  Ledger Run() {
    const int64_t bound = setup_.options->flows_per_thread;
    for (int64_t flow = 0; !setup_.stop->load(std::memory_order_relaxed) && (bound <= 0 || flow < bound); ++flow) {
      // Worked out afresh for each flow, as the flow before may have added an owner or made one
      // uncertain.
      std::vector<size_t> amendable = Amendable();
      // Of ten equal picks, 0 to 3 are joins, 4 is a returning member and 5 to 9 are address
      // changes. Pick 4 becomes a change if this worker has created nobody it can use, and every
      // pick is a join while there is nothing to amend.
      const unsigned pick = rng_() % 10;
      // The person whose rows may be half written if the flow throws. It stays 0 for a returning
      // member, where nothing is written, so a failure there bars nobody.
      int32_t touched = 0;
      try {
        if (amendable.empty() || pick < 4) {
          NewMember(touched);
        } else if (pick == 4 && HasCreated(amendable)) {
          Returning(amendable);
        } else {
          OwnerModel& owner = ledger_.owners[amendable[rng_() % amendable.size()]];
          touched = owner.individual_ref;
          Amend(owner);
        }
      } catch (const StepFailure& failure) {
        Record(failure.what, touched);
      } catch (const Error& error) {
        Record("error " + std::to_string(error.number()) + ": " + ToUtf8(error.description()), touched);
      } catch (const std::exception& error) {
        Record(std::string("exception: ") + error.what(), touched);
      }
    }
    return std::move(ledger_);
  }

 private:
  // The number reported is sequence_, the one used in the tags, so a failure in flow 12 of worker
  // 3 can be matched to rows tagged T3N12 or T3A12.
  void Record(const std::string& what, int32_t owner) {
    ledger_.failures.push_back("worker " + std::to_string(setup_.index) + ", flow " + std::to_string(sequence_) + ": " +
                               what);
    // After a failed write the model may no longer match the database; barring the owner keeps
    // later flows from reporting the same fault again.
    if (owner > 0) ledger_.uncertain.push_back(owner);
  }

  bool IsUncertain(int32_t ref) const {
    return std::find(ledger_.uncertain.begin(), ledger_.uncertain.end(), ref) != ledger_.uncertain.end();
  }

  std::vector<size_t> Amendable() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < ledger_.owners.size(); ++i) {
      // Owners without an open address are left out because the flows draw a link with a remainder
      // by open.size(), which must not be 0.
      if (!ledger_.owners[i].open.empty() && !IsUncertain(ledger_.owners[i].individual_ref)) out.push_back(i);
    }
    return out;
  }

  // Must hold before Returning is called, which draws from the created owners and would otherwise
  // divide by zero.
  bool HasCreated(const std::vector<size_t>& amendable) const {
    return std::any_of(amendable.begin(), amendable.end(), [&](size_t i) { return ledger_.owners[i].created; });
  }

  // A page's address object with the thread's context set, as every page sets what it relies on.
  std::shared_ptr<Object> AddressPage() {
    ++ledger_.pages;
    auto page = CreateObject(u"tarnbeck.address");
    Call(page, u"Connection", {Variant(setup_.connection_string)});
    // Every fourth worker runs its pages with the debugging switch on: the trapping members then
    // catch their errors into LastError and write their diagnostics there; the pages stay the same.
    Call(page, u"SysDebug", {Variant(setup_.index % 4 == 2)});
    Call(page, u"OnErrorOnly", {Variant(false)});
    Call(page, u"RemoteHostIP", {Variant(u"127.0.0." + Decimal(setup_.index + 1))});
    Call(page, u"TextID", {Variant(int32_t{1})});
    Call(page, u"appDictShowText", {Variant(std::static_pointer_cast<Object>(texts_))});
    // The same dictionary serves all of the worker's pages. Debugging workers (2, 6, 10 and so on)
    // have even indexes, so they run with the empty one.
    Call(page, u"appDictWebConfig", {Variant(settings_)});
    return page;
  }

  // "0" when nobody matches, else the member_ref (or "-1" for several).
  std::u16string Dedupe(const std::u16string& surname, const std::u16string& postcode) {
    // The search takes its connection through a property, not a method call as the address page
    // does. Surname and postcode are the two columns it matches on.
    auto search = CreateObject(u"tarnbeck.dedupe");
    Args put{Variant(setup_.connection_string)};
    search->Invoke(u"DNSConnectionString", CallKind::kPropertyPut, put);
    Call(search, u"addColumns", {Variant(u"individual.surname"), Variant(surname)});
    Call(search, u"addColumns", {Variant(u"location.postcode"), Variant(postcode)});
    return ToText(Call(search, u"search", {}));
  }

  // Runs the join form, the duplicate check, the inserts and the confirmation in page order. The
  // owner enters the ledger only at the end; touched is set as soon as the person exists, so a
  // failure after that marks them uncertain.
  void NewMember(int32_t& touched) {
    const int64_t n = ++sequence_;
    // Worker 3 at step 12 gets T3N12. The letter between the numbers keeps worker 1 step 12 apart
    // from worker 11 step 2, so no two joins share a surname or e-mail.
    const std::u16string tag = u"T" + Decimal(setup_.index) + u"N" + Decimal(n);
    OwnerModel owner;
    owner.created = true;
    owner.surname = u"O'S\u00F3ak-\u0141\u0119" + tag;  // a quote, Latin-1 and beyond code page 1252
    owner.forenames = u"Ann Marie";
    // Worker 3 at step 12 gives 9, 103 and 1000012, that is 91031000012. The added 100 and 1000000
    // keep both parts at a fixed width, so numbers from different workers cannot run into each
    // other.
    owner.telephone = u"9" + Decimal(100 + setup_.index) + Decimal(1000000 + n);
    owner.email = u"soak." + tag + u"@example.org";
    LinkModel link;
    link.address1 = Decimal(n) + u" Soak Street " + tag;
    link.address2 = u"Flat 'B'";
    link.town = kTown;
    link.county = kCounty;
    link.postcode = u"ZZ" + Decimal(setup_.index) + u" " + Decimal(n) + u"AB";
    link.display_name = DisplayName(link.address1);
    link.country = kCountry;
    link.country_ref = kCountryRef;
    link.type = 1;
    // The post below sends "N" for this, yet the model takes the address as the main one, since it
    // is the person's first.
    link.main = true;
    // Sent as "zz3 12ab " while the model holds "ZZ3 12AB". A later update form is searched for
    // the model's spelling, so the library has to trim and upper-case what was posted.
    const std::u16string posted_postcode = u"zz" + Decimal(setup_.index) + u" " + Decimal(n) + u"ab ";

    // The join form.
    {
      auto page = AddressPage();
      // Every join renders the whole form again, so output that changes with the thread or with
      // earlier pages shows up here.
      JoinForm form = RenderJoinForm(page);
      if (!(form == *setup_.reference)) Fail(u"join form", u"differs from the main thread's rendering");
    }
    // The post: a duplicate check, then the person, the address, the telephone and the e-mail.
    auto page = AddressPage();
    std::u16string found = Dedupe(owner.surname, posted_postcode);
    if (found != u"0") Fail(u"dedupe of a new person", u"gave " + found);

    // Passed by position and kept in a named list, because slots 1 and 3 are read after the call.
    Args person{Variant(u"Ms"),
                Variant(owner.forenames),
                Variant(owner.surname),
                Variant(u""),
                Variant(u"1990-01-02"),
                Variant(u""),
                Variant(int32_t{51}),
                Variant(u"Joined in the soak."),
                Variant(u""),
                Variant(u""),
                Variant(u""),
                Variant(int32_t{0}),
                Variant(u""),
                Variant(u""),
                Variant(u"")};
    const int32_t individual = ToInt32(Call(page, u"AddIndividual", person));
    if (individual <= 0) Fail(u"AddIndividual", u"gave " + Decimal(individual));
    touched = individual;
    // The call is expected to cut the forenames "Ann Marie" to "Ann" and to fill the empty gender
    // with "F" in the caller's slots.
    if (person[1].string() != u"Ann" || person[3].string() != u"F") {
      Fail(u"AddIndividual", u"wrote back Forenames " + person[1].string() + u", Gender " + person[3].string());
    }
    owner.individual_ref = individual;

    // Slot 2 is the link reference: 0 asks for a new address, while the amend flow passes an
    // existing link there.
    Args address{Variant(u"INDIVIDUAL"),
                 Variant(individual),
                 Variant(int32_t{0}),
                 Variant(u""),
                 Variant(u""),
                 Variant(link.address1),
                 Variant(link.address2),
                 Variant(u""),
                 Variant(link.town),
                 Variant(link.county),
                 Variant(posted_postcode),
                 Variant(u""),
                 Variant(kCountryRef),
                 Variant(u"N"),
                 Variant(int32_t{1}),
                 Variant(kValidator),
                 Variant(false),
                 Variant(false),
                 Variant(int32_t{0}),
                 Variant(int32_t{0}),
                 Variant(int32_t{0}),
                 Variant(int32_t{0}),
                 Variant(u""),
                 Variant(u"")};
    const int32_t new_link = ToInt32(Call(page, u"AmmendLocation", address));
    // The new reference must come back twice, as the result and in slot 2. LastError goes into the
    // message because a page with debugging on keeps the error there instead of raising it.
    if (new_link <= 0 || ToInt32(address[2]) != new_link) {
      Fail(u"AmmendLocation (new address)", u"gave " + Decimal(new_link) + u", LastError " +
                                                ToText(page->Invoke(u"LastError", CallKind::kPropertyGet, {})));
    }
    link.link_ref = new_link;

    const std::u16string telephone =
        ToText(Call(page, u"InsertTelephoneNumber",
                    {Variant(int32_t{11}), Variant(individual), Variant(int32_t{0}), Variant(u"01632"),
                     Variant(owner.telephone), Variant(u""), Variant(u"Y"), Variant(u"GetDate()"), Variant(u""),
                     Variant(u""), Variant(u""), Variant(int32_t{0})}));
    // Success is a reference made of digits only, so an empty result, a negative number or a
    // message text all count as failure.
    if (telephone.empty() || telephone.find_first_not_of(u"0123456789") != std::u16string::npos) {
      Fail(u"InsertTelephoneNumber", u"gave " + telephone);
    }

    // The page's own statement: the library has no e-mail insert.
    frame::ExecuteSql(u"INSERT INTO email (individual_ref, type, email_address, main_email, valid_from) VALUES (" +
                          Decimal(individual) + u", 21, '" + frame::SqlQuoted(owner.email) + u"', 'Y', getdate())",
                      setup_.connection_string);

    // The confirmation page shows the membership number and the stored address.
    auto rows = PageQuery(
        u"SELECT m.member_ref, l.location_ref FROM member m JOIN individual_loc l ON "
        u"l.individual_ref = m.individual_ref WHERE m.individual_ref = " +
            Decimal(individual),
        setup_.connection_string);
    // The join yields one row per pair of membership and address. No row means one of them was not
    // stored, and two mean something was stored twice.
    if (rows.size() != 1) Fail(u"confirmation", u"found " + Decimal(static_cast<int64_t>(rows.size())) + u" rows");
    owner.member_ref = ToInt32(Variant(rows[0][0]));
    link.location_ref = ToInt32(Variant(rows[0][1]));
    owner.first_location = link.location_ref;
    owner.open.push_back(link);
    // Announced only after the rows have been read back, so whoever uses the list sees members
    // whose join is complete. A null pointer means nobody is listening.
    if (setup_.commits != nullptr) {
      setup_.commits->Add(CommittedMember{owner.individual_ref, owner.surname, owner.telephone, owner.email});
    }
    // Taken before push_back, which may enlarge the array: growth from 4 to 8 places adds 4
    // owners' size, and no growth adds 0.
    const size_t capacity = ledger_.owners.capacity();
    // Measured before the move on the next line, which takes the owner's strings away.
    ledger_bytes.fetch_add(Footprint(owner), std::memory_order_relaxed);
    ledger_.owners.push_back(std::move(owner));
    ledger_bytes.fetch_add(static_cast<int64_t>((ledger_.owners.capacity() - capacity) * sizeof(OwnerModel)),
                           std::memory_order_relaxed);
    ++ledger_.new_members;
  }

  // The join post of someone already stored: the dedupe search must name them; nothing is written.
  void Returning(const std::vector<size_t>& amendable) {
    ++sequence_;
    std::vector<size_t> created;
    for (size_t i : amendable) {
      if (ledger_.owners[i].created) created.push_back(i);
    }
    const OwnerModel& owner = ledger_.owners[created[rng_() % created.size()]];
    // Any open address will do, so the search must find the member by each postcode they currently
    // have, not just the first.
    const LinkModel& link = owner.open[rng_() % owner.open.size()];
    std::u16string postcode = link.postcode;
    for (char16_t& c : postcode) c = AsciiLower(c);
    // The page itself is not used further; it is set up and counted because the join post makes
    // one before its search.
    AddressPage();
    std::u16string found = Dedupe(owner.surname, postcode);
    if (found != Decimal(owner.member_ref)) {
      Fail(u"dedupe of a stored member", u"gave " + found + u" for member " + Decimal(owner.member_ref));
    }
    ++ledger_.returning;
  }

  // Adds only the difference in size, which may be negative. AmendAddress changes the sizes after
  // its last check, so a flow that fails there leaves nothing uncounted.
  void Amend(OwnerModel& owner) {
    const int64_t before = Footprint(owner);
    AmendAddress(owner);
    ledger_bytes.fetch_add(Footprint(owner) - before, std::memory_order_relaxed);
  }

  // Shows the update form, posts a change, predicts whether the library replaces the link or
  // updates it in place, then checks a replacement in the database and brings the model into line.
  void AmendAddress(OwnerModel& owner) {
    const int64_t n = ++sequence_;
    const size_t which = rng_() % owner.open.size();
    // A copy, because the values before the change are still needed once the model's entry is
    // altered.
    LinkModel link = owner.open[which];

    // The update form of the stored address.
    {
      auto page = AddressPage();
      Args form{Int16(4092),
                Int16(576),
                Variant(link.display_name),
                Variant(link.differentiator),
                Variant(link.address1),
                Variant(link.address2),
                Variant(u""),
                Variant(link.town),
                Variant(link.county),
                Variant(link.postcode),
                Variant(link.country),
                Variant(Decimal(link.country_ref)),
                Variant(link.type),
                Variant(u"1,2,3,4"),
                Variant(link.main ? u"Y" : u"N"),
                Variant(false),
                Variant(u"INDIVIDUAL"),
                Variant(owner.individual_ref),
                Variant(link.link_ref),
                Variant(u"member_"),
                Variant(link.comments)};
      std::u16string html = ToText(Call(page, u"BuildAddress", form));
      // Looks for the postcode as the value of an input, for example value="ZZ3 12AB", so the same
      // text elsewhere in the page does not pass.
      if (html.find(u"value=\"" + link.postcode + u"\"") == std::u16string::npos) {
        Fail(u"BuildAddress (update form)", u"does not show the stored postcode " + link.postcode);
      }
    }

    // The post: a new first line and postcode; the kind of change decides replace or update.
    int32_t type = link.type;
    // 0 leaves the choice to the library's own rules, 1 forces an update in place and 2 forces a
    // replacement.
    int32_t override_action = 0;
    switch (rng_() % 4) {
      case 0:
        type = 3;  // postal addresses are always replaced (globalLocationUpdate_3 = 2)
        break;
      case 1:
        override_action = 2;
        break;
      case 2:
        type = 1;  // home addresses are updated in place (globalLocationUpdate_1 = 1)
        break;
      default:
        if (link.edit_link != 0) override_action = 1;  // a shared location is never forced in place
        break;
    }
    // The expected outcome. An override wins over the rules: a type 3 address with edit_link 1 and
    // override 1 stays in place. Without one, edit_link 0 is enough to replace, so even a type 1
    // address on a shared location gets a new link.
    bool replace;
    if (override_action > 0) {
      replace = override_action == 2;
    } else {
      replace = link.edit_link == 0 || type == 3 || type == 2;
    }
    const std::u16string tag = u"T" + Decimal(setup_.index) + u"A" + Decimal(n);
    // Starts from the old link so that the fields the post leaves alone, such as the
    // differentiator, second line and comments, carry over into the model.
    LinkModel posted = link;
    posted.address1 = Decimal(n) + u" Amend Row " + tag;
    posted.postcode = u"ZZ" + Decimal(setup_.index) + u" " + Decimal(n) + u"XY";
    posted.display_name = DisplayName(posted.address1);
    posted.type = type;
    posted.country = kCountry;
    posted.country_ref = kCountryRef;
    posted.town = kTown;
    posted.county = kCounty;

    auto page = AddressPage();
    // Slot 2 now names the existing link and slot 21 carries the override; the other slots match
    // the join's call.
    Args address{Variant(u"INDIVIDUAL"),
                 Variant(owner.individual_ref),
                 Variant(link.link_ref),
                 Variant(u""),
                 Variant(link.differentiator),
                 Variant(posted.address1),
                 Variant(link.address2),
                 Variant(u""),
                 Variant(posted.town),
                 Variant(posted.county),
                 Variant(posted.postcode),
                 Variant(u""),
                 Variant(kCountryRef),
                 Variant(link.main ? u"Y" : u"N"),
                 Variant(type),
                 Variant(kValidator),
                 Variant(false),
                 Variant(false),
                 Variant(int32_t{0}),
                 Variant(int32_t{0}),
                 Variant(int32_t{0}),
                 Variant(override_action),
                 Variant(link.comments),
                 Variant(u"")};
    const int32_t result = ToInt32(Call(page, u"AmmendLocation", address));
    // The result is the link that was posted even when it has been replaced, so a new link's
    // reference has to be looked up below.
    if (result != link.link_ref) {
      Fail(u"AmmendLocation (amend)", u"gave " + Decimal(result) + u" for link " + Decimal(link.link_ref) +
                                          u", LastError " +
                                          ToText(page->Invoke(u"LastError", CallKind::kPropertyGet, {})));
    }

    // The posted copy keeps its main flag, so clearing it on all the open links first leaves
    // exactly one main address.
    if (link.main) {
      for (LinkModel& other : owner.open) other.main = false;
    }
    if (replace) {
      // The member's address list: the new link is the open one the page has not seen yet.
      auto rows = PageQuery(u"SELECT ind_loc_ref, location_ref, edit_link FROM individual_loc WHERE individual_ref = " +
                                Decimal(owner.individual_ref) + u" AND valid_to IS NULL",
                            setup_.connection_string);
      std::vector<std::vector<std::u16string>> fresh;
      bool old_open = false;
      for (auto& row : rows) {
        const int32_t ref = ToInt32(Variant(row[0]));
        if (ref == link.link_ref) old_open = true;
        bool known =
            std::any_of(owner.open.begin(), owner.open.end(), [&](const LinkModel& l) { return l.link_ref == ref; });
        if (!known) fresh.push_back(row);
      }
      // With links 10 and 11 in the model and 10 amended, the open rows must be 11 and one
      // unknown, say 12. Finding 10 still open, no unknown link or two of them is a failure.
      if (old_open || fresh.size() != 1) {
        Fail(u"AmmendLocation (replace)",
             u"left the old link open or made " + Decimal(static_cast<int64_t>(fresh.size())) + u" new links");
      }
      posted.link_ref = ToInt32(Variant(fresh[0][0]));
      posted.location_ref = ToInt32(Variant(fresh[0][1]));
      // The new location belongs to this link alone, so a later amend may update it in place.
      posted.edit_link = 1;
      owner.open.erase(owner.open.begin() + static_cast<std::ptrdiff_t>(which));
      owner.open.push_back(posted);
      ++owner.closed;
      ++ledger_.replaced;
    } else {
      // The link and location references stay as they were, since an update in place keeps both
      // rows.
      owner.open[which] = posted;
      ++ledger_.updated;
    }
  }

  // Must stay declared before rng_, whose initialiser reads it.
  WorkerSetup setup_;
  std::minstd_rand rng_;
  std::shared_ptr<MemoryHostDictionary> texts_;
  std::shared_ptr<Object> settings_;
  Ledger ledger_;
  // Counts all three kinds of flow, so a number is never used twice by one worker. Each flow
  // raises it first, which makes the first number 1.
  int64_t sequence_ = 0;
};

}  // namespace

// Used for the reference and for each join, so the result may depend only on the page's settings:
// nothing specific to a worker can go into the arguments.
JoinForm RenderJoinForm(const std::shared_ptr<Object>& page) {
  JoinForm form;
  const Variant missing = Variant::Missing();
  Args user{Int16(894), Int16(276), Variant(false), Variant(u"")};
  // Slots 4 to 17 are passed as omitted arguments, which puts the six values that follow in slots
  // 18 to 23.
  for (int i = 0; i < 14; ++i) user.push_back(missing);
  for (Variant v : {Variant(int32_t{21}), Variant(u"21,22,23,24"), Variant(int32_t{11}), Variant(u"11,12,15"),
                    Variant(int32_t{13}), Variant(u"13,14")}) {
    user.push_back(v);
  }
  form.user = ToText(Call(page, u"BuildUser", user));
  Args address{Int16(2032), Int16(576)};
  for (int i = 0; i < 10; ++i) address.push_back(Variant(u""));
  for (Variant v : {Variant(int32_t{1}), Variant(u"1,2,3,4"), Variant(u"Y"), Variant(true), Variant(u"INDIVIDUAL"),
                    Variant(int32_t{0}), Variant(int32_t{0}), Variant(u"newmember_")}) {
    address.push_back(v);
  }
  form.address = ToText(Call(page, u"BuildAddress", address));
  // Slot 11 was sent empty, the last of the ten blanks; it is read after the call to compare the
  // country reference BuildAddress leaves there.
  form.country_ref = ToText(address[11]);
  form.telephone = ToText(Call(page, u"BuildTelephone",
                               {Variant(int32_t{0}), Int16(-1), Variant(int32_t{11}), Variant(u""),
                                Variant(u"11,12,15"), Variant(u""), Variant(u"1")}));
  form.email = ToText(Call(page, u"BuildEmail",
                           {Variant(u""), Int16(0), Int16(0), Variant(int32_t{21}), Variant(u"21,22,23,24"), Int16(0),
                            Variant(false), Variant(u"WWW")}));
  return form;
}

// Reads the table once, so a setting changed later is not seen through this cache. A null setting
// is stored as an empty text.
std::shared_ptr<Object> LoadSettingCache(const std::u16string& connection_string) {
  auto cache = std::make_shared<MemoryHostDictionary>();
  for (auto& row : PageQuery(u"SELECT global_config, setting FROM web_config", connection_string)) {
    cache->Set(row[0], Variant(row[1]));
  }
  return cache;
}

// May be called while workers run; the value can then lie between the two additions of a join.
int64_t LedgerBytes() { return ledger_bytes.load(std::memory_order_relaxed); }

// Covers what Run does not catch, such as a setting table that cannot be read in the constructor.
// The failure comes back in an otherwise empty ledger instead of leaving the thread as an
// exception.
Ledger RunWorker(WorkerSetup setup) {
  try {
    return Worker(std::move(setup)).Run();
  } catch (const std::exception& error) {
    Ledger ledger;
    ledger.index = setup.index;
    ledger.failures.push_back("worker " + std::to_string(setup.index) + " could not start: " + error.what());
    return ledger;
  }
}

}  // namespace tarnbeck::soak
