// FaultSweep: runs one data member of a public class once cleanly and then once for each database
// statement it runs, with that statement failing (support/failing_vfs.h), and checks every run:
//
//  - the member's outcome (the error the host receives, or the result and LastError a trapping member
//    returns with) is what the member's FaultRule says for a failure at that statement;
//  - the database holds what it held just before the failing statement: what the statements before
//    it wrote stays, the failing statement leaves nothing, and nothing is written after it (the
//    member stops, or writes nothing more). Inside a member's write lock (one immediate transaction
//    per writing member on the embedded engine) a failed file call rolls the whole transaction
//    back, so nothing of the member stays at all;
//  - a later step on the same thread works once the disk does.
//
// Each run starts from the same seeded file, with the pool empty (so the first step opens a
// connection, and the statements of that open are failed too) and the clock of the engine stopped.
// Three kinds of failure are swept: every file call of the statement refused (a broken disk: reads
// and writes alike fail as they start), the statement's writes refused as the disk fills, and the
// sync of its commit failing (only statements that write fail in these two, as they commit).
#ifndef TARNBECK_TESTS_FAULTS_FAULT_SWEEP_H_
#define TARNBECK_TESTS_FAULTS_FAULT_SWEEP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_database.h"
#include "tarnbeck/error.h"
#include "tarnbeck/object.h"
#include "tarnbeck/variant.h"

namespace tarnbeck::testing {

// What a call gave the host.
struct Outcome {
  std::optional<Error> error;  // the error of the call; nothing when it returned
  std::string result;          // the result, tagged as support/query_rows.h writes values ("L:12")
  std::string last_error;      // the object's LastError after the call ("" for classes without one)
  // The object's LastSql after a call that returned (classes that have one); a rule that gives it
  // has it checked.
  std::optional<std::string> last_sql;
  // For a rule: the member goes on past the failure as if it had not come (a read whose value it
  // could do without failed), so the database must be as the clean run left it.
  bool goes_on = false;
};

// A statement that failed, as the rule of a member sees it.
struct Failure {
  int number = 0;                   // 1-based, in the order the clean run ran them
  std::string sql;                  // its text as the engine ran it (after translation)
  std::vector<std::string> before;  // the texts of the statements before it
  Error error{0};                   // the error the data layer raises for it
  bool trapping = false;            // ModuleState.SysDebug was on
  Outcome clean;                    // what the clean run gave
};

// Tells what a member must give when a statement fails.
using FaultRule = std::function<Outcome(const Failure&)>;

// How the member reaches the database file: the embedded provider, or the ODBC provider through
// Debian's SQLite ODBC driver (registered as "SQLite3"), whose engine is the same library and so
// goes through the failing VFS as well. The ODBC provider sends the member's SQL unchanged.
enum class Transport { kEmbedded, kOdbc };

// One data member: how to call it and what its failures must look like.
struct MemberCase {
  std::string name;  // "address.InsertIndividualAddress"
  std::string seed;  // plain SQLite SQL run on the fresh database before every run
  WithDemo demo = WithDemo::kNo;
  // Calls the member on new objects (the harness has set the thread's connection string and
  // SysDebug); errors propagate.
  std::function<Outcome()> call;
  FaultRule rule;
  Transport transport = Transport::kEmbedded;
  // Whether ModuleState.SysDebug can matter: the sweep runs with it off and on for a class whose
  // members read it (address, MailMerge), with it off alone for the others.
  bool reads_sys_debug = true;
};

// Why the ODBC transport cannot run here, or "" when it can.
std::string OdbcUnavailable();

// Runs the sweep of `member` as GoogleTest failures of the current test.
void SweepMember(const MemberCase& member);

// A call of `member` with these argument slots on a new object of `identifier` ("tarnbeck.address"),
// after `prepare` has set the object up (calls that touch no database). The outcome holds the
// object's LastError and LastSql when `has_last_error`.
std::function<Outcome()> Calling(std::u16string identifier, std::u16string member, std::vector<Variant> args,
                                 bool has_last_error = true,
                                 std::function<void(const std::shared_ptr<Object>&)> prepare = {});

// A result as Outcome holds it.
std::string TaggedResult(const Variant& value);

// The outcome of a call that fails with `error`.
Outcome Raises(const Error& error);
// A member that never traps: every failure reaches the host as the data layer's error.
Outcome NeverTraps(const Failure& failure);
// A member that traps with "{number}: {description}" (SysDebug on) and then gives `failed`; when
// `last_sql` is given, it tells what the trapped member leaves in LastSql.
FaultRule TrapsNumbered(std::string failed, std::function<std::string(const Failure&)> last_sql = {});
// "{number}: {description}"
std::string NumberedReport(const Error& error);
// "Description: {description}<br>Source: {source}<br>Step: {step}"
std::string StepReport(const Error& error, const std::string& step);

// The step counter of a member at statement `failure`: the value given by the last of `marks` whose
// text starts a statement up to and including the failing one (`start` when none has).
struct StepMark {
  std::string prefix;
  std::string step;
};
std::string StepAt(const Failure& failure, const std::vector<StepMark>& marks, const std::string& start);

// Whether the failing statement's text starts with `prefix`.
bool Starts(const Failure& failure, const std::string& prefix);

// The statements up to and including the failing one, in order.
std::vector<std::string> UpToFailure(const Failure& failure);

// The index in `texts` of the first text at or after `from` that starts with `prefix`, or -1.
int FindFrom(const std::vector<std::string>& texts, int from, const std::string& prefix);

}  // namespace tarnbeck::testing

#endif  // TARNBECK_TESTS_FAULTS_FAULT_SWEEP_H_
