// The hostile host: every member of every public class, called through the late-bound interface as a
// careless or hostile page would call it. At each argument position in turn, and at all positions at
// once, each hostile value is passed while the other arguments are Empty (or omitted, when optional).
// Every call must end with its result or a platform Error (never another exception, a crash or a
// sanitizer report); must change no table beyond those the member writes, and never the canary table
// that the SQL payloads aim at; must return no markup that holds the hostile text unencoded; and must
// put no card number, password or key into an error text.
#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/string_cipher.h"
#include "frame/binder.h"
#include "frame/general_text.h"
#include "platform/codepage1252.h"
#include "frame/module_state.h"
#include "hostile/database_watch.h"
#include "hostile/hostile_values.h"
#include "support/database_test.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tarnbeck/bound_object.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::testing {
namespace {

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// The password of the hostile connection string (fuzz/hostile.dict).
constexpr std::u16string_view kPassword = u"HostileSecret9";

bool IsConnectionParameter(const frame::Param& param) {
  return Lower(std::u16string(param.name)).find(u"connection") != std::u16string::npos;
}

// The public classes. A class registered but missing here (or listed but not registered) fails
// CataloguesTheListedClasses, so a new class cannot escape the walk.
const std::vector<std::u16string> kClasses = {
    u"address", u"cccheck", u"cMD5", u"Codes", u"decrypt", u"dedupe", u"dllInfo", u"Encoder", u"Helper",
    u"InIPrefs", u"MailMerge", u"OleDB", u"orderNumber", u"RegEx", u"Report", u"ReportOriginalParameter",
    u"ReportPageInstance", u"ReportPageInstanceTpParam", u"ReportParameter", u"ReportParameterSet", u"WordDoc",
};

// The tables a member may change (by its contract). Every member not named here writes nothing.
// Tables SQLite keeps for itself.
bool IsBookkeeping(const std::string& table) { return table == "sqlite_sequence" || table.rfind("sqlite_stat", 0) == 0; }

const std::set<std::string> kReportTables = {"report", "report_page_instance", "report_parameter",
                                             "report_page_instance_parameter"};
const std::set<std::string> kLocationTables = {"location", "individual_loc", "contact_loc", "organisation_loc", "member"};
const std::map<std::u16string, std::set<std::string>> kWrites = {
    {u"address.AddIndividual", {"individual", "member"}},
    {u"address.AddOrganisation", {"organisation", "member"}},
    {u"address.AddContact", {"contact"}},
    {u"address.AmmendLocation", kLocationTables},
    {u"address.ChangeLocationOwner", {"individual_loc", "contact_loc", "organisation_loc", "member"}},
    {u"address.CreateIndividualLinkAddress", {"individual_loc", "member"}},
    {u"address.CreateContactLinkAddress", {"contact_loc"}},
    {u"address.CreateOrganisationLinkAddress", {"organisation_loc", "member"}},
    {u"address.InsertIndividualAddress", {"location", "individual_loc", "member"}},
    {u"address.InsertContactAddress", {"location", "contact_loc"}},
    {u"address.InsertOrganisationAddress", {"location", "organisation_loc", "member"}},
    {u"address.UpdateIndividualAddress", {"location"}},
    {u"address.UpdateContactAddress", {"location", "contact_loc"}},
    {u"address.UpdateOrganisationAddress", {"location"}},
    {u"address.InvalidateLocation", kLocationTables},
    {u"address.InsertTelephoneNumber", {"telephone"}},
    {u"address.UpdateTelephoneNumber", {"telephone"}},
    {u"Report.CreateNewPageInstance", kReportTables},
    {u"Report.SaveReport", kReportTables},
    {u"ReportPageInstance.SavePageInstance", kReportTables},
    {u"ReportParameterSet.SaveReportParameters", kReportTables},
};

// The report store keeps its texts with every single quote doubled; a quote doubled there is its
// stored form, not a fault.
bool KeepsQuotesDoubled(const std::set<std::string>& tables) {
  return std::all_of(tables.begin(), tables.end(), [](const std::string& table) {
    return kReportTables.count(table) || IsBookkeeping(table);
  });
}


const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::kMethod: return "method";
    case CallKind::kPropertyGet: return "get";
    case CallKind::kPropertyPut: return "put";
  }
  return "?";
}

// The call in progress, printed when a sanitizer ends the process.
std::string g_current_call;
void PrintCurrentCall() { std::fprintf(stderr, "hostile call in progress: %s\n", g_current_call.c_str()); }
#if defined(__SANITIZE_ADDRESS__)
const bool kDeathCallbackSet = [] {
  __sanitizer_set_death_callback(PrintCurrentCall);
  return true;
}();
#endif

// Does `result` carry markup of its own beside `input`: a tag that is not part of the input (a text
// member may return the input changed in case, a county in capitals, so case does not count)?
bool HasOwnMarkup(const std::u16string& result, const std::u16string& input) {
  std::u16string rest = Lower(result);
  const std::u16string needle = Lower(input);
  if (!needle.empty()) {
    for (size_t at = rest.find(needle); at != std::u16string::npos; at = rest.find(needle, at)) rest.erase(at, needle.size());
  }
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i] == u'<' && rest[i + 1] >= u'a' && rest[i + 1] <= u'z') return true;
  }
  return false;
}

class HostileHostTest : public ::testing::TestWithParam<std::u16string> {
 protected:
  void SetUp() override {
    ResetModuleState();
    // Members that take file names resolve them here, never in the source tree.
    ASSERT_EQ(getcwd(saved_cwd_, sizeof saved_cwd_), saved_cwd_);
    ASSERT_EQ(chdir(files_.path().c_str()), 0);
    database_ = std::make_unique<TestDatabase>(WithDemo::kYes);
    database_->Exec("CREATE TABLE hostile_canary (v TEXT); INSERT INTO hostile_canary VALUES ('intact');");
    watch_ = std::make_unique<DatabaseWatch>(database_->path());
    // A member may name the argument it refuses; it never shows the library's key or a password
    // from a connection string, and the card check never shows the number it checks.
    secrets_ = {std::u16string(kPassword), GetSettingOr("StringCipherKey", crypto::kDefaultStringCipherKey)};
    if (GetParam() == u"cccheck") secrets_.push_back(u"4111111111111111");
  }
  void TearDown() override {
    watch_.reset();
    database_.reset();
    ResetModuleState();
    if (chdir(saved_cwd_) != 0) ADD_FAILURE() << "chdir back";
  }

  // One call of `member` with `args`; every check of the file comment. `input` is the hostile value.
  // `at_connection`: the input stands at a connection-string parameter.
  void CallAndCheck(const std::u16string& class_name, const frame::Member& member, std::vector<Variant> args,
                    const HostileValue& input, const std::string& where, bool at_connection = false) {
    ResetModuleState();
    frame::CurrentModuleState().ConnectionString = database_->ConnectionString();
    std::string call = ToUtf8(class_name) + "." + ToUtf8(member.name) + " (" + KindName(member.kind) + ") with " +
                       input.name + " " + where;
    g_current_call = call;
    ++calls_;
    std::shared_ptr<Object> object = CreateObject(u"tarnbeck." + class_name);
    Variant result;
    std::u16string error_text;
    try {
      result = object->Invoke(member.name, member.kind, args);
    } catch (const Error& error) {
      ++errors_;
      error_text = error.description() + u" " + error.source();
      EXPECT_NE(error.number(), 0) << call;
      EXPECT_FALSE(error.description().empty()) << call;
    } catch (const std::exception& other) {
      ADD_FAILURE() << call << ": raised " << other.what() << " instead of an Error";
    }
    object.reset();  // what it holds open goes before the database is read

    DatabaseWatch::Changes changes = watch_->ChangedAndRestore();
    const std::set<std::string>& changed = changes.tables;
    const std::set<std::string>* allowed = nullptr;
    auto it = kWrites.find(class_name + u"." + member.name);
    if (it != kWrites.end()) allowed = &it->second;
    for (const std::string& table : changed) {
      if (IsBookkeeping(table)) continue;
      EXPECT_NE(table, "hostile_canary") << call << ": an SQL payload changed a statement";
      if (table != "hostile_canary" && (allowed == nullptr || !allowed->count(table))) {
        ADD_FAILURE() << call << ": changed table " << table << ", which it does not write";
      }
    }
    for (const std::u16string& secret : secrets_) {
      if (secret == kPassword && !at_connection) continue;  // a key or name that merely looks like one
      if (!secret.empty() && error_text.find(secret) != std::u16string::npos) {
        ADD_FAILURE() << call << ": an error text holds a card number or key";
      }
    }
    if (input.value.IsString() && !changes.new_texts.empty()) CheckStoredExactly(call, input.value.string(), changes);
    if (result.IsString() && input.value.IsString() && input.value.string().size() > 1) {
      const std::u16string& text = input.value.string();
      // Values stand in double-quoted attributes and in element text, where a single quote is harmless.
      bool dangerous = text.find_first_of(u"<>\"") != std::u16string::npos;
      if (dangerous && HasOwnMarkup(result.string(), text) && result.string().find(text) != std::u16string::npos) {
        ADD_FAILURE() << call << ": markup holds the input unencoded";
      }
    }
  }

  // A text reaches the database as it was given: not with its quotes doubled, its characters beyond
  // code page 1252 replaced, or its markup characters encoded.
  static void CheckStoredExactly(const std::string& call, const std::u16string& input, const DatabaseWatch::Changes& changes) {
    std::vector<std::pair<const char*, std::u16string>> lossy;
    if (input.find(u'\'') != std::u16string::npos && !KeepsQuotesDoubled(changes.tables)) {
      std::u16string doubled;
      for (char16_t c : input) {
        doubled += c;
        if (c == u'\'') doubled += c;
      }
      lossy.emplace_back("with its quotes doubled", doubled);
    }
    if (input.find_first_of(u"<>&\"") != std::u16string::npos) {
      lossy.emplace_back("HTML-encoded", frame::HtmlEncode(input));
    }
    std::u16string narrowed = input;
    bool beyond = false;
    for (char16_t& c : narrowed) {
      if (c != u'?' && platform::AnsiCode(c) == '?') {
        c = u'?';
        beyond = true;
      }
    }
    if (beyond) lossy.emplace_back("with characters replaced by ?", narrowed);
    const std::string exact = ToUtf8(input);
    for (const auto& [how, variant] : lossy) {
      const std::string text = ToUtf8(variant);
      if (text == exact || text.size() < 2) continue;
      for (const std::string& stored : changes.new_texts) {
        if (stored.find(text) != std::string::npos && stored.find(exact) == std::string::npos) {
          ADD_FAILURE() << call << ": stored " << how;
        }
      }
    }
  }

  // Every hostile value at each position of `member` in turn, then at all positions at once; the other
  // arguments are omitted when optional, and else Empty in one pass and "1" in another (a text that
  // converts to every kind, and a key that the demo rows hold, so that the calls get past the first
  // look-up).
  void Walk(const std::u16string& class_name, const frame::Member& member) {
    if (member.params.empty()) {
      CallAndCheck(class_name, member, {}, HostileValue{"no argument", Variant()}, "");
      return;
    }
    for (const Variant& filler : {Variant(), Variant(u"1")}) {
      std::vector<Variant> base(member.params.size(), filler);
      for (size_t i = 0; i < member.params.size(); ++i) {
        if (member.params[i].optional) base[i] = Variant::Missing();
      }
      const std::string others = filler.IsEmpty() ? ", the others Empty" : ", the others \"1\"";
      for (const HostileValue& value : HostileValues()) {
        for (size_t position = 0; position < member.params.size(); ++position) {
          std::vector<Variant> args = base;
          args[position] = value.value;
          CallAndCheck(class_name, member, std::move(args), value,
                       "at argument " + std::to_string(position + 1) + (member.params.size() > 1 ? others : ""),
                       IsConnectionParameter(member.params[position]));
        }
        if (member.params.size() > 1 && filler.IsEmpty()) {
          std::vector<Variant> args(member.params.size(), value.value);
          CallAndCheck(class_name, member, std::move(args), value, "at every argument",
                       std::any_of(member.params.begin(), member.params.end(), IsConnectionParameter));
        }
      }
      if (member.params.size() == 1) break;  // no other arguments to fill
    }
  }

  TempDir files_;
  char saved_cwd_[4096] = {};
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<DatabaseWatch> watch_;
  std::vector<std::u16string> secrets_;
  long calls_ = 0;
  long errors_ = 0;
};

TEST(HostileHostCatalogue, CataloguesTheListedClasses) {
  std::vector<std::u16string> listed;
  for (const std::u16string& name : kClasses) listed.push_back(u"tarnbeck." + name);
  std::vector<std::u16string> registered = RegisteredIdentifiers();
  std::sort(listed.begin(), listed.end());
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, listed);
}

TEST_P(HostileHostTest, EveryMemberAtEveryPosition) {
  std::shared_ptr<Object> object = CreateObject(u"tarnbeck." + GetParam());
  auto* bound = dynamic_cast<BoundObject*>(object.get());
  ASSERT_NE(bound, nullptr) << "not a bound object";
  const std::vector<frame::Member>& members = bound->Members().members();
  size_t positions = 0;
  for (const frame::Member& member : members) {
    Walk(GetParam(), member);
    positions += member.params.size();
  }
  std::printf("%s: %zu members, %zu argument positions, %ld calls, %ld ended with an error\n",
              ToUtf8(GetParam()).c_str(), members.size(), positions, calls_, errors_);
}

INSTANTIATE_TEST_SUITE_P(AllClasses, HostileHostTest, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<std::u16string>& info) { return ToUtf8(info.param); });

}  // namespace
}  // namespace tarnbeck::testing
