// The form builders of address on the embedded demo database, with labels and settings from filled
// host dictionaries (argument 1: no database access for them) and from web_text and web_config on a
// warm pool (argument 0), and AddressDropDownList over 250 lookups beside the same query sent
// straight through sqlite3 on one open connection (prepared, stepped and finalized each time).
//
// The texts and settings read from the database are cached (frame/text_cache.h), looked at once per
// member call; a call by name, as a host or the site makes it, is one member call
// (BM_BuildAddress_RowsByName), and so is each typed call of a builder, whose entry point holds the
// same scope. The ratios of the database forms to the dictionary forms are printed at the end.
//
//   build/bench/forms_bench --benchmark_min_time=1 --benchmark_repetitions=3
//
// The "Rows" forms read no lookup list, so that with the dictionaries they touch no database at all;
// the "Lists" forms add the country list and the type rows, which always read the lookups.
// The database goes to a temporary directory under TARNBECK_BENCH_DIR (default /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_ratio.h"
#include "frame/module_state.h"
#include "tarnbeck/address.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/host_dictionary.h"
#include "tarnbeck/text.h"

namespace tarnbeck {
namespace {

using bench::Exec;

// The inserts, the reference list, the option texts and the raw query's row check all take their
// range from these two constants, so a change here reaches them together. The selected ref 1100 in
// BM_AddressDropDownList_250 is written out by hand and has to stay within the range.
constexpr int kListRows = 250;
constexpr int kFirstListRef = 1001;

// The demo association with 250 more lookups of their own type (refs 1001 to 1250).
const std::string& Database() {
  // The lambda runs on the first call alone. Google Benchmark calls a benchmark function several
  // times while it settles the iteration count, and the static keeps those calls, and the other
  // benchmarks, on one file that is filled once.
  static const std::string path = [] {
    std::string file = bench::NewDatabase("forms", "demo.db", true);
    sqlite3* db = bench::OpenRaw(file);
    // One transaction around all the inserts; without it SQLite would commit each statement by
    // itself. The lookup type goes in first, as the rows below name it.
    Exec(db, "BEGIN; INSERT INTO lookup_type (lookup_type_ref, lookup_type_code) VALUES (99, 'BNCH')");
    for (int i = 0; i < kListRows; ++i) {
      // For i = 0 this gives ref 1001, code C1001 and the description Country number 1001; the
      // last, i = 249, gives 1250. As every number has four digits, ordering by description gives
      // the same order as ordering by ref.
      const std::string n = std::to_string(kFirstListRef + i);
      Exec(db, "INSERT INTO lookup (lookup_ref, lookup_type_ref, lookup_code, lookup_full_desc) VALUES (" + n +
                   ", 99, 'C" + n + "', 'Country number " + n + "')");
    }
    // The commit has to come before the close, since SQLite rolls back a transaction still open
    // when its connection closes. Connections opened later then see all the rows.
    Exec(db, "COMMIT");
    sqlite3_close(db);
    return file;
  }();
  return path;
}

// Gives 1001,1002,...,1250 as one string, built on the first call and returned by reference from
// then on. The library's list and the raw query both take it, so they ask for the same rows.
const std::u16string& ReferenceList() {
  static const std::u16string list = [] {
    std::u16string out;
    for (int i = 0; i < kListRows; ++i) {
      // The comma goes before every number but the first: a trailing one would be a syntax error
      // in the raw query's IN list.
      if (i) out += u',';
      out += FromUtf8(std::to_string(kFirstListRef + i));
    }
    return out;
  }();
  return list;
}

// Every label and setting the builders read, in the host's dictionaries; or empty dictionaries, so
// that each is read from the database.
void SetContext(bool dictionaries) {
  // The benchmarks call SetContext before their timed loop, so neither filling the dictionaries
  // nor creating the database on the first use counts in the figures.
  frame::ModuleState& state = frame::CurrentModuleState();
  // Set for both arguments, because the dictionaries hold no lookup lists and the forms with lists
  // need the database either way.
  state.ConnectionString = u"Provider=SQLite;Data Source=" + FromUtf8(Database());
  // The text keys built below all end in 0, the value set here.
  state.TextID = 0;
  auto texts = std::make_shared<MemoryHostDictionary>();
  auto settings = std::make_shared<MemoryHostDictionary>();
  if (dictionaries) {
    // Display Name and DisplayName are two separate keys and both are needed as they stand. A
    // label that a builder starts to read belongs in this list too, or argument 1 no longer stands
    // for texts without database access.
    for (const char16_t* key : {u"PAFText",
                                u"PAFButton",
                                u"Display Name",
                                u"DisplayName",
                                u"Differentiator",
                                u"Address1",
                                u"Address2",
                                u"Address3",
                                u"Town",
                                u"County",
                                u"PostCode",
                                u"Country",
                                u"NoCountryList",
                                u"LocType",
                                u"MainLocation",
                                u"LocationComments",
                                u"Title",
                                u"Forename",
                                u"Surname",
                                u"Salutation",
                                u"Honours",
                                u"DOB",
                                u"DOBMask",
                                u"Gender",
                                u"GenderMale",
                                u"GenderFemale",
                                u"Email",
                                u"EmailType",
                                u"NiNumber",
                                u"Telephone",
                                u"Fax",
                                u"Extension",
                                u"TelephoneType",
                                u"FaxType",
                                u"TelephoneDefault",
                                u"PhoneType",
                                u"EmailDefault",
                                u"OrgParentTitle",
                                u"OrgTypeTitle",
                                u"OrgStatusTitle",
                                u"OrgHeadCount"}) {
      // Town, for example, becomes the key GeneralTown0 with the text "Label Town:".
      std::u16string entry = u"General";
      entry.append(key).append(u"0");
      std::u16string label = u"Label ";
      label.append(key).append(u":");
      texts->Set(entry, Variant(label));
    }
    // This key has no General in front, so the loop above cannot make it.
    texts->Set(u"UpdateCompanyNameLabel0", Variant(u"Organisation:"));
    // Covers refs 1 to 1250, the low ones the benchmarks pass as well as the 250 added rows,
    // whether or not a lookup row exists for a number. Ref 44 gives the key Lookup440 with the
    // text "Option 44".
    for (int ref = 1; ref < kFirstListRef + kListRows; ++ref) {
      const std::u16string number = FromUtf8(std::to_string(ref));
      std::u16string entry = u"Lookup";
      entry.append(number).append(u"0");
      std::u16string option = u"Option ";
      option.append(number);
      texts->Set(entry, Variant(option));
    }
    // The first element is spelled out as std::pair so that the element type of the list can be
    // deduced; the bare braces after it convert to that type. The values are texts, not numbers or
    // booleans.
    for (const auto& [key, value] : {std::pair{u"globalShowLabel", u"0"},
                                     {u"globalEnablePaf", u"0"},
                                     {u"globalDisplayAsReadOnly", u"0"},
                                     {u"globalEmailUpd", u"1"},
                                     {u"globalTeleUpd", u"1"},
                                     {u"globalTelNoDisp", u"0"}}) {
      settings->Set(key, Variant(value));
    }
  }
  // Assigned for both arguments, so that a run with argument 0 replaces the filled dictionaries a
  // run before it left behind.
  state.ShowTextDictionary = texts;
  state.WebConfigDictionary = settings;
}

// Marks the run as failed, so that a call that built nothing is not reported as a fast one.
// SkipWithError does not leave a range-for loop; the remaining iterations still run. BM_BuildEmail
// holds a string instead of a Variant and makes its own test.
void Check(benchmark::State& state, const Variant& html) {
  if (html.IsEmpty()) state.SkipWithError("no HTML");
}

// The first argument is 4092 without 1024, which is 3068, and the list arguments are 0 and an
// empty text. BM_BuildAddress_Lists keeps the 1024 and passes 1 with 1,2,3,4; the other arguments
// are the same, so the two differ by the lists alone.
void BM_BuildAddress_Rows(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  std::u16string country_ref = u"44";
  for (auto _ : state) {
    Check(state, a.BuildAddress(4092 & ~1024, 4 | 64 | 512, u"12 Orchard Row, Ashby Carrow", u"Home", u"12 Orchard Row",
                                u"Flat 2", u"", u"Ashby Carrow", u"Fellshire", u"ZZ1 4AB", u"United Kingdom",
                                country_ref, 0, u"", u"Y", true, u"INDIVIDUAL", 1, 1, u"", u"Side door", u""));
  }
}

// BM_BuildAddress_Rows called by name.
void BM_BuildAddress_RowsByName(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  std::shared_ptr<Object> a = CreateObject(u"tarnbeck.address");
  // The same 22 values in the same order as the typed call in BM_BuildAddress_Rows; change both
  // together, or the two benchmarks no longer compare. The braces around the numbers make the
  // compiler refuse a value that does not fit the type.
  const std::vector<Variant> given{Variant(int16_t{4092 & ~1024}),
                                   Variant(int16_t{4 | 64 | 512}),
                                   Variant(u"12 Orchard Row, Ashby Carrow"),
                                   Variant(u"Home"),
                                   Variant(u"12 Orchard Row"),
                                   Variant(u"Flat 2"),
                                   Variant(u""),
                                   Variant(u"Ashby Carrow"),
                                   Variant(u"Fellshire"),
                                   Variant(u"ZZ1 4AB"),
                                   Variant(u"United Kingdom"),
                                   Variant(u"44"),
                                   Variant(int32_t{0}),
                                   Variant(u""),
                                   Variant(u"Y"),
                                   Variant(true),
                                   Variant(u"INDIVIDUAL"),
                                   Variant(int32_t{1}),
                                   Variant(int32_t{1}),
                                   Variant(u""),
                                   Variant(u"Side door"),
                                   Variant(u"")};
  for (auto _ : state) {
    // Each call gets a fresh copy, so nothing a call does to its arguments reaches the next one.
    // The copy is inside the timed loop and counts in the figures for both arguments.
    std::vector<Variant> args = given;
    Check(state, CallByName(a, u"BuildAddress", CallKind::kMethod, args));
  }
}

void BM_BuildAddress_Lists(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  std::u16string country_ref = u"44";
  for (auto _ : state) {
    Check(state, a.BuildAddress(4092, 4 | 64 | 512, u"12 Orchard Row, Ashby Carrow", u"Home", u"12 Orchard Row",
                                u"Flat 2", u"", u"Ashby Carrow", u"Fellshire", u"ZZ1 4AB", u"United Kingdom",
                                country_ref, 1, u"1,2,3,4", u"Y", true, u"INDIVIDUAL", 1, 1, u"", u"Side door", u""));
  }
}

void BM_BuildUser_Rows(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    // Declared inside the loop so that each call starts with both strings empty, whatever the call
    // before did with them.
    std::u16string read_only, salutation;
    Check(state, a.BuildUser(894, 2 | 16 | 256, true, read_only, u"Mr", u"Edwin James", u"Marrable", u"12-Apr-1968",
                             u"M", u"edwin@example.com", u"01632", u"960001", u"", u"", u"", u"", 128, false, 0, u"", 0,
                             u"", 0, u"", u"ZZ123456A", false, u"", salutation, u"", 0, 0, 0, 0));
  }
}

// Differs from BM_BuildUser_Rows in three pairs of arguments, there 0 with an empty text, here a
// ref with a list that contains it: 21 in 21,22,23,24, then 11 in 11,12,15, then 13 in 13,14.
void BM_BuildUser_Lists(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    std::u16string read_only, salutation;
    Check(state,
          a.BuildUser(894, 2 | 16 | 256, true, read_only, u"Mr", u"Edwin James", u"Marrable", u"12-Apr-1968", u"M",
                      u"edwin@example.com", u"01632", u"960001", u"", u"", u"", u"", 128, false, 21, u"21,22,23,24", 11,
                      u"11,12,15", 13, u"13,14", u"ZZ123456A", false, u"", salutation, u"", 0, 0, 0, 0));
  }
}

// The flags add up to 2558: every bit from 2 to 2048 except 512 and 1024. The arguments that carry
// lists in BM_BuildUser_Lists have their like here in 0 and an empty text.
void BM_BuildGrabDetails_Rows(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    Check(state, a.BuildGrabDetails(2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 2048, 0, u"Mrs", u"Tamsin", u"Hollowell",
                                    u"", u"F", u"", u"", u"", u"", u"", u"", u"", u"", 0, u"", 0, u"", 0, u"", u"",
                                    u"Mrs Hollowell", u"BSc", 2 | 4, 0));
  }
}

void BM_BuildCompany_Rows(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    std::u16string read_only;
    Check(state,
          a.BuildCompany(2 | 16 | 32 | 64 | 2048 | 4096, 128 | 2, true, read_only, u"Brackenridge Surveys Ltd",
                         u"office@example.com", u"01632", u"960100", u"", u"", u"", u"", 0, false, 0, u"", 0, u"", 0,
                         u"", false, u"", 0, u"Limited company", u"", 31, u"Active", u"", 36, u"", 1, 42));
  }
}

// Passes the type list 11,12,15 that BM_BuildUser_Lists also uses, whereas BM_BuildEmail passes
// its type 21 with an empty list.
void BM_BuildTelephone(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    Check(state, a.BuildTelephone(1, 0, 11, u"", u"11,12,15", u"", u"1", false));
  }
}

void BM_BuildEmail(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) {
    const std::u16string html = a.BuildEmail(u"edwin@example.com", -1, 0, 21, u"", 0, false, u"", u"");
    if (html.empty()) state.SkipWithError("no HTML");
  }
}

// 1100 is one of the refs in the list, the hundredth of the 250.
void BM_AddressDropDownList_250(benchmark::State& state) {
  SetContext(state.range(0) != 0);
  address a;
  for (auto _ : state) Check(state, a.AddressDropDownList(ReferenceList(), 1100, u"Cref", false, u"", u""));
}

// The list's query and a read of both columns of every row, straight through sqlite3.
void BM_AddressDropDownList_250_RawQuery(benchmark::State& state) {
  // One connection for the whole run, opened outside the timing. No SetContext is needed, as
  // nothing here goes through the library's module state; that is also why this benchmark is
  // registered without an argument.
  sqlite3* db = bench::OpenRaw(Database());
  const std::string sql = "SELECT lookup_ref, lookup_full_desc FROM lookup WHERE lookup_ref IN (" +
                          ToUtf8(ReferenceList()) + ")  ORDER BY lookup_full_desc";
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    // The text is made once before the loop, but preparing it is timed. A failed prepare leaves
    // stmt null, so the loop below sees no row and the finalize does nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) state.SkipWithError("prepare");
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
      // Asks for UTF-16, the form of the library's own strings, so that any conversion from the
      // stored encoding is part of the raw figure too.
      benchmark::DoNotOptimize(sqlite3_column_text16(stmt, 1));
      ++rows;
    }
    // Needed in every iteration: a statement left open would also make the sqlite3_close at the
    // end fail with SQLITE_BUSY.
    sqlite3_finalize(stmt);
    // The step loop ends on an error just as it does after the last row, so this count is what
    // tells a broken read from a complete one.
    if (rows != kListRows) state.SkipWithError("rows");
  }
  sqlite3_close(db);
}

// The argument becomes part of the name, as in BM_BuildAddress_Rows/1 for the dictionaries and
// BM_BuildAddress_Rows/0 for the database. The ratios in main find the results by these names.
BENCHMARK(BM_BuildAddress_Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAddress_RowsByName)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAddress_Lists)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildUser_Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildUser_Lists)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGrabDetails_Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildCompany_Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTelephone)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildEmail)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddressDropDownList_250)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddressDropDownList_250_RawQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnbeck

int main(int argc, char** argv) {
  using tarnbeck::bench::Ratio;
  // The database form is named first and the dictionary form second, so a ratio above 1 means that
  // the database form took longer. This pair carries 2 as its third value, the pairs added below
  // 0.
  std::vector<Ratio> ratios{{"BM_BuildAddress_RowsByName/0", "BM_BuildAddress_RowsByName/1", 2}};
  // Plain strings the compiler cannot check against the registrations above, so a renamed
  // benchmark has to be renamed here as well. The raw query has no second form and is in no pair.
  for (const char* name : {"BM_BuildAddress_Rows", "BM_BuildAddress_Lists", "BM_BuildUser_Rows", "BM_BuildUser_Lists",
                           "BM_BuildGrabDetails_Rows", "BM_BuildCompany_Rows", "BM_BuildTelephone", "BM_BuildEmail",
                           "BM_AddressDropDownList_250"}) {
    ratios.push_back({std::string(name) + "/0", std::string(name) + "/1", 0});
  }
  return tarnbeck::bench::RunWithRatios(argc, argv, ratios);
}
