// Error trapping: the switch, the reports, and what reaches the host.
#include "frame/error_trap.h"

#include <gtest/gtest.h>

#include <new>

namespace tarnbeck::frame {
namespace {

// Tests the trap that runs a method's body and, when the SysDebug switch is on, turns an exception
// into a report text instead of letting it reach the host. The trap reads the switch when it is
// constructed, so the tests set SysDebug before making it. Run takes the text to fill, the body
// and a function that formats the error. The switch is shared module state, so the fixture clears
// it before and after each test.
class ErrorTrapTest : public ::testing::Test {
 protected:
  void SetUp() override { CurrentModuleState().SysDebug = false; }
  void TearDown() override { CurrentModuleState().SysDebug = false; }
};

TEST_F(ErrorTrapTest, SwitchOffLetsErrorsTravel) {
  // A recognisable old value shows that an escaping error leaves the text alone.
  std::u16string last_error = u"old report";
  ErrorTrap trap;
  EXPECT_FALSE(trap.active());
  EXPECT_THROW(trap.Run(last_error, [] { Raise(err::kTypeMismatch); },
                        [](const Error& e) { return NumberedReport(e); }),
               Error);
  EXPECT_EQ(last_error, u"old report");
}

TEST_F(ErrorTrapTest, SwitchOnCatchesAndReports) {
  CurrentModuleState().SysDebug = true;
  std::u16string last_error;
  // Both lambdas capture step by reference, so the report shows how far the body got: it is 2 at
  // the throw, giving "Step: 2 of 6".
  int step = 0;
  int result = -1;
  ErrorTrap trap;
  bool completed = trap.Run(
      last_error,
      [&] {
        step = 1;
        result = 10;
        step = 2;
        throw Error(3604, u"Violation of constraint", u"sqlite");
      },
      [&](const Error& e) { return StepOfReport(e, step, 6); });
  EXPECT_FALSE(completed);
  EXPECT_EQ(result, 10);  // as it stood when the error came
  EXPECT_EQ(last_error, u"Description: Violation of constraint<br>Source: sqlite<br>Step: 2 of 6");
}

TEST_F(ErrorTrapTest, SwitchIsReadWhenTheTrapIsMade) {
  ErrorTrap trap;  // off at the method's start
  // Turning the switch on now is too late for the trap above, so the error still escapes.
  CurrentModuleState().SysDebug = true;
  std::u16string last_error;
  EXPECT_THROW(trap.Run(last_error, [] { Raise(err::kOverflow); }, [](const Error& e) { return NumberedReport(e); }),
               Error);
}

TEST_F(ErrorTrapTest, SuccessLeavesLastErrorAlone) {
  CurrentModuleState().SysDebug = true;
  std::u16string last_error = u"an old report";
  ErrorTrap trap;
  EXPECT_TRUE(trap.Run(last_error, [] {}, [](const Error& e) { return NumberedReport(e); }));
  EXPECT_EQ(last_error, u"an old report");
}

TEST_F(ErrorTrapTest, OtherExceptionsBecomePlatformErrors) {
  CurrentModuleState().SysDebug = true;
  std::u16string last_error;
  ErrorTrap trap;
  // Exceptions that are not Error are given a number before the formatter sees them: 7 for
  // bad_alloc, 51 with the original message for a runtime_error.
  trap.Run(last_error, [] { throw std::bad_alloc(); }, [](const Error& e) { return NumberedReport(e); });
  EXPECT_EQ(last_error, u"7: Out of memory");
  // The same trap can run again, and the new report replaces the earlier one.
  trap.Run(last_error, [] { throw std::runtime_error("boom"); }, [](const Error& e) { return NumberedReport(e); });
  EXPECT_EQ(last_error, u"51: Internal error: boom");
}

TEST(ErrorReports, Formats) {
  Error error(13, u"Type mismatch", u"tarnbeck");
  EXPECT_EQ(StepReport(error, 4), u"Description: Type mismatch<br>Source: tarnbeck<br>Step: 4");
  // Step 0, an error before the first step was recorded, is printed like any other.
  EXPECT_EQ(StepOfReport(error, 0, 6), u"Description: Type mismatch<br>Source: tarnbeck<br>Step: 0 of 6");
  EXPECT_EQ(NumberedReport(error), u"13: Type mismatch");
  EXPECT_EQ(MethodReport(u"DisplayAddressName", error), u"DisplayAddressName:- 13: Type mismatch");
  // Large negative numbers are printed in signed decimal.
  EXPECT_EQ(NumberedReport(Error(-2147217900, u"Incorrect syntax", u"db")), u"-2147217900: Incorrect syntax");
}

}  // namespace
}  // namespace tarnbeck::frame
