// The report store's stored-text convention, shared by Helper and the report classes: texts are kept
// with every single quote doubled and shown with the doubling undone.
#ifndef TARNBECK_REPORTS_STORED_TEXT_H_
#define TARNBECK_REPORTS_STORED_TEXT_H_

#include <string>
#include <string_view>

#include "platform/replace_all.h"

namespace tarnbeck::reports {

// Every "'" doubled.
inline std::u16string StoredForm(std::u16string_view text) { return platform::ReplaceAll(text, u"'", u"''"); }
// Every "''" made one "'", left to right without overlap.
inline std::u16string DisplayForm(std::u16string_view text) { return platform::ReplaceAll(text, u"''", u"'"); }

}  // namespace tarnbeck::reports

#endif  // TARNBECK_REPORTS_STORED_TEXT_H_
