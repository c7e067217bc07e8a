// BuildEmail: the rows of one e-mail address, its type and its default-address tick box.
#include <string>

#include "contacts/forms/diagnostics.h"
#include "contacts/forms/form_rows.h"
#include "contacts/forms/person_fields.h"
#include "frame/error_trap.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "tarnbeck/address.h"

namespace tarnbeck {
namespace {

using forms::kCrLf;

constexpr int16_t kTrue = -1;  // the flags count as set only when they hold true
constexpr forms::RowShape kAddressRow{.marker_cell = false};

}  // namespace

std::u16string address::BuildEmail(const std::u16string& sfEmail, const int16_t& Main, const int16_t& readOnly,
                                   const int32_t& sfEmailType, const std::u16string& sfEmailTypeList,
                                   const int16_t& NoMain, const bool& sfContainsBoolean,
                                   const std::u16string& sfContainsLookupType, const std::u16string& connectionString) {
  const frame::MemberCallScope call;  // one member call, as by name: the texts look at the database once
  const frame::ErrorTrap trap;
  const bool main = Main == kTrue;
  const bool locked = readOnly == kTrue;
  const bool no_main = NoMain == kTrue;
  std::u16string html;  // the rows so far
  const auto arguments = [&] {
    const auto line = [](std::u16string_view name, std::u16string_view value) {
      return std::u16string(name) + u": " + forms::DiagnosticText(value) + u"\r\n";
    };
    return line(u"sfEmail", sfEmail) + line(u"Main", forms::TrueFalse(main)) +
           line(u"ReadOnly", forms::TrueFalse(locked)) + line(u"sfEmailType", Decimal(sfEmailType)) +
           line(u"sfEmailTypeList", sfEmailTypeList) + line(u"NoMain", forms::TrueFalse(no_main)) +
           line(u"sfContainsBoolean", forms::TrueFalse(sfContainsBoolean)) +
           line(u"sfContainsLookupType", sfContainsLookupType);
  };
  const bool completed = trap.Run(
      last_error_,
      [&] {
        frame::ApplyConnectionString(connectionString);
        const std::u16string padlock = locked ? std::u16string(forms::kPadlock) + u" " : std::u16string();
        forms::AppendRow(html, kAddressRow, {}, padlock + forms::Label(u"Email", u"Email:"),
                         forms::TextInput(forms::kEmailInput, sfEmail, locked ? forms::kReadonly : u""));
        forms::AppendTypeRow(*this, html,
                             {.label_key = u"EmailType",
                              .label_default = u"Email Type",
                              .list = sfEmailTypeList,
                              .type = sfEmailType,
                              .select_id = u"EmailType",
                              .contains = sfContainsBoolean,
                              .code_prefix = sfContainsLookupType});
        if (no_main) {
          html += u" ";
          forms::AppendHidden(html, u"main", u"N", kCrLf);
        } else {
          forms::AppendDefaultFlag(html, u" ", forms::Label(u"EmailDefault", u"Default Email:"),
                                   forms::TickBox(u" ", u"main", u"", main), u"   ");
          html += u"</tr>\r\n";
        }
      },
      [&](const Error& error) { return forms::ErrorLine(error) + arguments(); });
  if (completed && trap.active() && !frame::CurrentModuleState().OnErrorOnly) last_error_ = arguments();
  return html;
}

}  // namespace tarnbeck
