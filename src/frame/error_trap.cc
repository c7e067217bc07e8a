/*
 * Turns exceptions into the Error and the report texts that trapping methods keep as their last
 * error. ErrorTrap::Run passes a caught exception through AsError, and its report callback can
 * then build one of the texts here.
 */
#include "frame/error_trap.h"

#include "platform/decimal.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {
Error AsError(const std::exception& exception) {
  // Tested first so that an Error keeps its own number, description and source; the fallback below
  // would replace them with kInternal.
  if (const auto* error = dynamic_cast<const Error*>(&exception)) {
    return *error;
  }
  if (dynamic_cast<const std::bad_alloc*>(&exception) != nullptr) {
    return Error(err::kOutOfMemory);
  }
  return Error(err::kInternal,
               std::u16string(Error::StandardMessage(err::kInternal)) + u": " + FromUtf8(exception.what()));
}

std::u16string StepReport(const Error& error, std::u16string_view step) {
  return u"Description: " + error.description() + u"<br>Source: " + error.source() + u"<br>Step: " +
         std::u16string(step);
}

std::u16string StepReport(const Error& error, int step) { return StepReport(error, Decimal(step)); }

std::u16string StepOfReport(const Error& error, int step, int of) {
  return StepReport(error, step) + u" of " + Decimal(of);
}

std::u16string NumberedReport(const Error& error) { return Decimal(error.number()) + u": " + error.description(); }

std::u16string MethodReport(std::u16string_view method, const Error& error) {
  return std::u16string(method) + u":- " + NumberedReport(error);
}

}  // namespace tarnbeck::frame
