// Error trapping of the methods that catch their errors while the thread's SysDebug switch is on.
// Written once; every trapping method uses it:
//
//   int16_t step = 0;
//   frame::ErrorTrap trap;  // reads ModuleState.SysDebug: construct it at the method's start
//   trap.Run(last_error_, [&] { step = 1; ...; step = 2; ... },
//            [&](const Error& e) { return frame::StepReport(e, step); });
//   return result;  // as it stood when the error came
//
// With the switch off, Run lets every error travel to the host unchanged.
#ifndef TARNBECK_FRAME_ERROR_TRAP_H_
#define TARNBECK_FRAME_ERROR_TRAP_H_

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/module_state.h"
#include "tarnbeck/error.h"

namespace tarnbeck::frame {

// The Error a host sees for any exception: an Error as it is, std::bad_alloc as 7, others as 51.
Error AsError(const std::exception& exception);

class ErrorTrap {
 public:
  ErrorTrap() : active_(CurrentModuleState().SysDebug) {}

  // Whether errors are caught (SysDebug as it was when the trap was made).
  bool active() const { return active_; }

  // Runs `body`. When active, an error raised in it is caught, `last_error` receives `report(error)`
  // and Run returns false; otherwise Run returns true or the error propagates.
  template <typename Body, typename Report>
  bool Run(std::u16string& last_error, Body&& body, Report&& report) const {
    if (!active_) {
      body();
      return true;
    }
    try {
      body();
      return true;
    } catch (const std::exception& exception) {
      last_error = report(AsError(exception));
      return false;
    }
  }

 private:
  bool active_;
};

// "Description: {description}<br>Source: {source}<br>Step: {step}"
std::u16string StepReport(const Error& error, int step);
// The same with the counter as its text: a counter not yet set is empty ("...<br>Step: ").
std::u16string StepReport(const Error& error, std::u16string_view step);
// "Description: {description}<br>Source: {source}<br>Step: {step} of {of}"
std::u16string StepOfReport(const Error& error, int step, int of);
// "{number}: {description}"
std::u16string NumberedReport(const Error& error);
// "{method}:- {number}: {description}"
std::u16string MethodReport(std::u16string_view method, const Error& error);

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_ERROR_TRAP_H_
