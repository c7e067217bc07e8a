// Report parameters: the reports with their saved pages (Report.LoadReport), a page's parameters
// (its ReportParameterSet) to change and save (SaveReport), a new page (CreateNewPageInstance), and
// the render button, which saves the values shown and then goes to the render link (ReportRenderURL)
// on the demo render page, which checks every check sum of the URL it receives (CheckRenderUrl) and
// shows the values. Boolean parameters are a Yes/No choice, date parameters date inputs; a form with
// a value of the wrong type comes back with what was typed and its errors, and nothing is saved.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "reports/report_store.h"
#include "reports/stored_text.h"
#include "reports/url_signature.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/error.h"
#include "tarnbeck/render_url_check.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// The user context the staff site saves its pages under.
constexpr std::u16string_view kUserContext = u"demo";

// Makes a new report object on each call, so changes made to one are not seen through another
// until they are saved. Error 3021 is taken to mean that the report does not exist and becomes a
// 404; other errors pass on unchanged.
std::shared_ptr<Object> LoadReport(int16_t report_ref) {
  std::shared_ptr<Object> report = CreateObject(u"tarnbeck.Report");
  try {
    Call(report, u"LoadReport",
         {Variant(report_ref), Variant(std::u16string(kUserContext)), Variant(std::u16string())});
  } catch (const Error& error) {
    if (error.number() == 3021) throw PageError(404, "There is no report " + std::to_string(report_ref) + ".");
    throw;
  }
  return report;
}

// The ref is passed as text, which selects the page by its key. ReportList passes a number to the
// same method and so selects by position; page ref 7 need not be the seventh page. Error 5 is
// taken as an unknown key and becomes a 404.
std::shared_ptr<Object> PageOf(const std::shared_ptr<Object>& report, int16_t page_ref) {
  try {
    return Call(report, u"PageInstanceItem", {Variant(Decimal(page_ref))}).object();
  } catch (const Error& error) {
    if (error.number() == 5) throw PageError(404, "The report has no page " + std::to_string(page_ref) + ".");
    throw;
  }
}

constexpr size_t kMaxPageName = 255;

// The range is tested before the cast to 16 bits, since 65537 would otherwise turn into 1 and open
// another report. An absent field reads as 0 and is refused too.
int16_t RefParam(const PageRequest& page, std::string_view name) {
  int32_t ref = page.Number(name);
  if (ref < 1 || ref > 32767)
    throw PageError(400, "The field \"" + std::string(name) + "\" must name a report or page.");
  return static_cast<int16_t>(ref);
}

// For use inside markup, hence the escaped ampersand; the redirects build the same address with a
// plain one.
std::string PageLink(int16_t report_ref, int16_t page_ref) {
  return "/reports/page?report=" + std::to_string(report_ref) + "&amp;page=" + std::to_string(page_ref);
}

// The reports and their pages, each with a form for a new page. A refused new page comes back with
// the name as typed in its report's form and the message beside it.
struct RefusedPage {
  int16_t report_ref = 0;
  std::u16string name;
  std::string message;
};

void ShowReportList(PageRequest& page, const RefusedPage& refused = {}) {
  std::string body;
  const std::string refused_field = "name" + std::to_string(refused.report_ref);
  if (!refused.message.empty()) body += ErrorSummaryHtml({{refused_field, refused.message}});
  for (const Row& row : QueryRows(u"SELECT report_ref FROM report ORDER BY report_ref")) {
    const int16_t ref = static_cast<int16_t>(row.Number(u"report_ref"));
    std::shared_ptr<Object> report = LoadReport(ref);
    body += "<h2>" + Escape(ToText(GetProperty(report, u"ReportName"))) +
            "</h2>\r\n<ul class=\"pages\" data-report=\"" + std::to_string(ref) + "\">\r\n";
    const int16_t count = ToInt16(GetProperty(report, u"PageInstanceCount"));
    for (int16_t i = 1; i <= count; ++i) {
      std::shared_ptr<Object> instance = Call(report, u"PageInstanceItem", {Variant(i)}).object();
      const int16_t page_ref = ToInt16(GetProperty(instance, u"ReportPageInstanceRef"));
      body += "<li><a href=\"" + PageLink(ref, page_ref) + "\">" + Escape(ToText(GetProperty(instance, u"PageName"))) +
              "</a></li>\r\n";
    }
    const std::string field = "name" + std::to_string(ref);
    const bool failed = !refused.message.empty() && ref == refused.report_ref;
    body += "</ul>\r\n<form method=\"post\" action=\"/reports/new\">" + TokenField(page.session().token) +
            "<input type=\"hidden\" name=\"report\" value=\"" + std::to_string(ref) + "\"> <label for=\"" + field +
            "\">New page</label> <input id=\"" + field + "\" name=\"name\" size=\"30\" value=\"" +
            (failed ? Escape(refused.name) : std::string()) + "\"" +
            (failed ? " aria-invalid=\"true\" aria-describedby=\"" + field + "-error\"" : std::string()) +
            "> <button type=\"submit\">Create</button>" +
            (failed ? " <span class=\"field-error\" id=\"" + field + "-error\">Error: " + Escape(refused.message) +
                          "</span>"
                    : std::string()) +
            "</form>\r\n";
  }
  page.set_failed(!refused.message.empty());
  page.Html("Reports", body, refused.message.empty() ? 200 : 422);
}

void ReportList(PageRequest& page) { ShowReportList(page); }

void NewPage(PageRequest& page) {
  const int16_t report_ref = RefParam(page, "report");
  const std::u16string name = page.Text("name");
  RefusedPage refused{report_ref, name, {}};
  // The page table's column holds 255 characters of the name as the report classes store it.
  if (name.empty()) {
    refused.message = "A new page needs a name.";
  } else if (reports::StoredForm(reports::DisplayForm(name)).size() > kMaxPageName) {
    refused.message =
        "A page name is at most " + std::to_string(kMaxPageName) + " characters long, each ' counting as two.";
  }
  if (!refused.message.empty()) {
    LoadReport(report_ref);  // an unknown report is not found, whatever its name
    ShowReportList(page, refused);
    return;
  }
  std::shared_ptr<Object> report = LoadReport(report_ref);
  Call(report, u"CreateNewPageInstance",
       {Variant(report_ref), Variant(name), Variant(std::u16string(kUserContext)), Variant(std::u16string())});
  std::shared_ptr<Object> current = Call(report, u"CurrentPageInstance", {}).object();
  page.Redirect("/reports/page?report=" + std::to_string(report_ref) +
                "&page=" + std::to_string(ToInt16(GetProperty(current, u"ReportPageInstanceRef"))));
}

// "p" and the definition ref (built by appends: g++ 12 at -O3 misreads literal + temporary).
std::string FieldName(int16_t definition) {
  // Definition 7 gives "p7". ShowPage names the inputs with this and SaveParameters looks them up
  // with it, so both must keep using it.
  std::string field(1, 'p');
  field += std::to_string(definition);
  return field;
}

// Keeps the library object beside the values read from it, so that SaveParameters can write a new
// value back to the very parameter it belongs to.
struct Parameter {
  std::shared_ptr<Object> object;
  int16_t definition = 0;
  std::u16string name;
  std::u16string prompt;
  std::u16string value;
  int32_t type = 0;
};

// Reads the parameters in the order of the set. The objects are those of the given instance, so a
// value put into one is stored when SaveReport is called on the report that instance came from.
std::vector<Parameter> Parameters(const std::shared_ptr<Object>& instance) {
  std::shared_ptr<Object> set = GetProperty(instance, u"ParameterSet").object();
  std::vector<Parameter> out;
  const int16_t count = ToInt16(GetProperty(set, u"ParameterCount"));
  for (int16_t i = 1; i <= count; ++i) {
    Parameter parameter;
    parameter.object = Call(set, u"Item", {Variant(i)}).object();
    parameter.definition = ToInt16(GetProperty(parameter.object, u"ParameterDefinitionRef"));
    parameter.name = ToText(GetProperty(parameter.object, u"ParameterName"));
    parameter.prompt = ToText(GetProperty(parameter.object, u"ParameterPrompt"));
    parameter.type = ToInt32(GetProperty(parameter.object, u"ParameterDataType"));
    // Reading a Null value as text raises error 94, which leaves the value as the empty string it
    // started with.
    try {
      parameter.value = ToText(GetProperty(parameter.object, u"ParameterValue"));
    } catch (const Error& error) {
      if (error.number() != 94) throw;  // a Null value is shown empty
    }
    out.push_back(std::move(parameter));
  }
  return out;
}

bool IsDateType(int32_t type) { return type == rpdtDate || type == rpdtDateTime; }

std::string TwoDigits(int number) {
  return std::string(1, static_cast<char>('0' + number / 10)) + static_cast<char>('0' + number % 10);
}

// A date as a date input's value (yyyy-mm-dd) and a date-and-time as a datetime-local input's
// (yyyy-mm-ddThh:mm, with :ss only when the seconds are not 0: the form browsers send back).
std::string InputDateText(Date date, int32_t type) {
  const DateParts parts = SplitDate(date);
  std::string text = std::to_string(parts.year);
  text.insert(0, 4 - std::min<size_t>(text.size(), 4), '0');
  text += "-" + TwoDigits(parts.month) + "-" + TwoDigits(parts.day);
  if (type == rpdtDateTime) {
    text += "T" + TwoDigits(parts.hour) + ":" + TwoDigits(parts.minute);
    if (parts.second != 0) text += ":" + TwoDigits(parts.second);
  }
  return text;
}

// A date value as stored: yyyy-mm-dd, or yyyy-mm-ddThh:mm:ss for a date and time. The render URL's
// day, month and year check sums read this form, and it does not depend on the server's region.
std::u16string StoredDateText(Date date, int32_t type) {
  std::string text = InputDateText(date, rpdtDate);
  if (type == rpdtDateTime) {
    const DateParts parts = SplitDate(date);
    text += "T" + TwoDigits(parts.hour) + ":" + TwoDigits(parts.minute) + ":" + TwoDigits(parts.second);
  }
  return FromUtf8(text);
}

// A typed date of the parameter's type: a date without a time, or a date and time (a time alone is
// neither). Accepts the input's ISO form and the regional short date.
bool ReadDate(std::u16string_view text, int32_t type, Date& date) {
  if (!ParseDate(text, date)) return false;
  const bool has_day = text.find_first_of(u"-/") != std::u16string_view::npos;
  const bool has_time = text.find(u':') != std::u16string_view::npos;
  return has_day && (type == rpdtDateTime || !has_time);
}

// The value the form shows for a parameter: a stored date in its input's form, anything else as it
// is (a stored text that is no date is shown unchanged, so that a save of the page keeps it).
std::u16string ShownValue(const Parameter& parameter) {
  Date date;
  if (IsDateType(parameter.type) && ReadDate(parameter.value, parameter.type, date)) {
    return FromUtf8(InputDateText(date, parameter.type));
  }
  return parameter.value;
}

// A form sent back: what was typed, by field name, and the errors of its fields.
struct SentBack {
  std::map<std::string, std::u16string> typed;
  std::vector<FieldError> errors;
};

// The input of a parameter: a choice for a Boolean, a date (or date and time) input for the date
// types, a text input for the rest. `error` (when not empty) is shown beside it. A value that is
// neither True nor False, or no date in the input's form, is shown as it is (see ShownValue).
std::string ParameterInput(const Parameter& parameter, const std::string& field, const std::u16string& value,
                           const std::string& error) {
  std::string attributes = "id=\"" + field + "\" name=\"" + field + "\"";
  if (!error.empty()) attributes += " aria-invalid=\"true\" aria-describedby=\"" + field + "-error\"";
  std::string input;
  if (parameter.type == rpdtBoolean) {
    input = "<select " + attributes + ">";
    const bool yes = EqualsIgnoreAsciiCase(value, u"True");
    const bool no = EqualsIgnoreAsciiCase(value, u"False");
    // A value that is neither stays the choice until another is picked.
    if (!yes && !no) {
      input += "<option value=\"" + Escape(value) + "\" selected>" + (value.empty() ? "(not set)" : Escape(value)) +
               "</option>";
    }
    input += std::string("<option value=\"True\"") + (yes ? " selected" : "") + ">Yes</option><option value=\"False\"" +
             (no ? " selected" : "") + ">No</option></select>";
  } else {
    std::string type;
    // A date input shows only a value in its own form (a browser sends any other back empty), so a
    // value that is not one, stored or typed, stays in a text input to be kept or corrected.
    Date date;
    const bool date_input =
        IsDateType(parameter.type) && (value.empty() || (ReadDate(value, parameter.type, date) &&
                                                         value == FromUtf8(InputDateText(date, parameter.type))));
    if (date_input) type = parameter.type == rpdtDate ? " type=\"date\"" : " type=\"datetime-local\" step=\"1\"";
    if (parameter.type == rpdtNumber || parameter.type == rpdtCurrency) type = " inputmode=\"decimal\"";
    input = "<input" + type + " " + attributes + " size=\"30\" value=\"" + Escape(value) + "\">";
  }
  if (!error.empty()) {
    input += " <span class=\"field-error\" id=\"" + field + "-error\">Error: " + Escape(error) + "</span>";
  }
  return input;
}

// A render link of the page's values as the report object holds them, signed by this site.
std::string RenderUrl(PageRequest& page, const std::shared_ptr<Object>& report, int16_t page_ref) {
  std::u16string url =
      ToText(Call(report, u"ReportRenderURL", {Variant(std::u16string(page.render_key())), Variant(page_ref)}));
  // This site signs its render links (the library signs them itself when RenderUrlSigningKey is set,
  // which is then the site's key too): the check sums alone do not bind which entries a URL holds.
  if (url.find(u"&Signature=") == std::u16string::npos) {
    url = reports::SignUrl(url, page.render_signing_key(), reports::UnixNow() + reports::RenderUrlLifetime());
  }
  // The render page's address comes from the report's row: a control character in it would break the
  // Location header.
  if (std::any_of(url.begin(), url.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; })) {
    throw std::runtime_error("the render URL of the report holds a control character");
  }
  return ToUtf8(url);
}

// The parameter form. The render button saves first and then goes to the render page, so that what
// is rendered is what the form shows, never an older saved state.
void ShowPage(PageRequest& page, int16_t report_ref, int16_t page_ref, const SentBack& sent_back = {}) {
  std::shared_ptr<Object> report = LoadReport(report_ref);
  std::shared_ptr<Object> instance = PageOf(report, page_ref);
  std::string body;
  body += ErrorSummaryHtml(sent_back.errors);
  if (page.Param("saved") == "1") body += "<p class=\"note\" id=\"notice\">The parameters were saved.</p>\r\n";
  body += "<p>Report: " + Escape(ToText(GetProperty(report, u"ReportName"))) + "</p>\r\n";
  body +=
      "<form method=\"post\" action=\"/reports/save\" id=\"ParameterForm\">\r\n" + TokenField(page.session().token) +
      "<input type=\"hidden\" name=\"report\" value=\"" + std::to_string(report_ref) +
      "\"><input type=\"hidden\" name=\"page\" value=\"" + std::to_string(page_ref) +
      "\">\r\n<table class=\"list\" id=\"parameters\">\r\n<tr><th>Parameter</th><th>Prompt</th><th>Value</th></tr>\r\n";
  for (const Parameter& parameter : Parameters(instance)) {
    const std::string field = FieldName(parameter.definition);
    auto typed = sent_back.typed.find(field);
    const std::u16string value = typed != sent_back.typed.end() ? typed->second : ShownValue(parameter);
    std::string error;
    for (const FieldError& e : sent_back.errors) {
      if (e.field_id == field) error = e.message;
    }
    body += "<tr><td>" + Escape(parameter.name) + "</td><td><label for=\"" + field + "\">" + Escape(parameter.prompt) +
            "</label></td><td>" + ParameterInput(parameter, field, value, error) + "</td></tr>\r\n";
  }
  body +=
      "</table>\r\n<p><button type=\"submit\" id=\"save\">Save the parameters</button> <button type=\"submit\" "
      "name=\"then\" value=\"render\" id=\"render\">Save and render the report</button></p>\r\n</form>\r\n";
  page.set_failed(!sent_back.errors.empty());
  page.Html(ToUtf8(ToText(GetProperty(instance, u"PageName"))), body, sent_back.errors.empty() ? 200 : 422);
}

void ParameterPage(PageRequest& page) { ShowPage(page, RefParam(page, "report"), RefParam(page, "page")); }

// The value to store for a typed parameter, or the message that refuses it.
std::optional<Variant> ReadValue(const Parameter& parameter, const std::u16string& text, std::string& message) {
  const std::string name = ToUtf8(parameter.name);
  switch (parameter.type) {
    case rpdtNumber:
    case rpdtCurrency: {
      double number = 0;
      if (!ParseNumber(text, number)) {
        message = name + " must be a number.";
        return std::nullopt;
      }
      return Variant(number);
    }
    case rpdtBoolean:
      if (!EqualsIgnoreAsciiCase(text, u"True") && !EqualsIgnoreAsciiCase(text, u"False")) {
        message = name + " must be Yes or No.";
        return std::nullopt;
      }
      return Variant(EqualsIgnoreAsciiCase(text, u"True"));
    case rpdtDate:
    case rpdtDateTime: {
      Date date{};
      if (!ReadDate(text, parameter.type, date)) {
        message = name + (parameter.type == rpdtDate ? " must be a date." : " must be a date and time.");
        return std::nullopt;
      }
      return Variant(StoredDateText(date, parameter.type));
    }
    default:
      // The store keeps 255 characters of a value as the report classes store it: a '' put is one ',
      // and each ' is written twice.
      if (reports::StoredForm(reports::DisplayForm(text)).size() > static_cast<size_t>(reports::kStoredTextSize)) {
        message = name + " is too long: at most " + std::to_string(reports::kStoredTextSize) +
                  " characters, each ' counting as two.";
        return std::nullopt;
      }
      return Variant(text);
  }
}

// Saves the values sent; a value of the wrong type sends the form back with what was typed and
// nothing saved. A value sent as the form showed it is kept as stored (a stored text that is no
// date stays as it is until it is changed).
void SaveParameters(PageRequest& page) {
  const int16_t report_ref = RefParam(page, "report");
  const int16_t page_ref = RefParam(page, "page");
  std::shared_ptr<Object> report = LoadReport(report_ref);
  std::shared_ptr<Object> instance = PageOf(report, page_ref);
  SentBack sent_back;
  for (const Parameter& parameter : Parameters(instance)) {
    const std::string field = FieldName(parameter.definition);
    if (!page.Has(field)) continue;
    const std::u16string text = page.Text(field);
    sent_back.typed[field] = text;
    if (text == ShownValue(parameter)) continue;
    std::string message;
    std::optional<Variant> value = ReadValue(parameter, text, message);
    if (!value) {
      sent_back.errors.push_back({field, message});
      continue;
    }
    PutProperty(parameter.object, u"ParameterValue", *value);
  }
  if (!sent_back.errors.empty()) {
    ShowPage(page, report_ref, page_ref, sent_back);
    return;
  }
  Call(report, u"SaveReport", {});
  if (page.Param("then") == "render") {
    page.Redirect(RenderUrl(page, report, page_ref));
    return;
  }
  page.Redirect("/reports/page?report=" + std::to_string(report_ref) + "&page=" + std::to_string(page_ref) +
                "&saved=1");
}

// The demo render page: what a report renderer does with the URL before it trusts a value.
void RenderPage(PageRequest& page) {
  const std::string& target = page.request().target;
  // An unsigned URL is refused: the signing key is in force.
  RenderUrlCheckOptions options;
  options.signing_key = std::u16string(page.render_signing_key());
  const RenderUrlVerdict verdict = CheckRenderUrl(FromUtf8(target), page.render_key(), options);
  std::string body;
  if (verdict.valid) {
    body += "<p class=\"note\" id=\"verdict\">Every check sum verifies (" + std::to_string(verdict.parameter_count) +
            " parameters).</p>\r\n";
  } else {
    body += "<ul class=\"messages\" id=\"verdict\">\r\n";
    for (const RenderUrlFault& fault : verdict.faults) {
      body += "<li>" + (fault.pass_name.empty() ? std::string() : Escape(fault.pass_name) + ": ") +
              Escape(fault.description) + "</li>\r\n";
    }
    body += "</ul>\r\n";
  }
  body += "<table class=\"list\" id=\"values\">\r\n<tr><th>Parameter</th><th>Value</th></tr>\r\n";
  for (const auto& [name, value] : page.request().params) {
    if (name.rfind("PCheckSum", 0) == 0 || name == "ParamCount" || name == "Expires" || name == "Signature") continue;
    body += "<tr><td>" + Escape(name) + "</td><td>" + Escape(value) + "</td></tr>\r\n";
  }
  body += "</table>\r\n";
  page.Html("Report render", body, verdict.valid ? 200 : 400);
}

}  // namespace

// The GET routes only show; the two POST routes change a report and end in a redirect to its page
// when they succeed.
void AddReportPages(Routes& routes) {
  routes.Get("/reports/", ReportList);
  routes.Post("/reports/new", NewPage);
  routes.Get("/reports/page", ParameterPage);
  routes.Post("/reports/save", SaveParameters);
  routes.Get("/reports/render", RenderPage);
}

}  // namespace tarnbeck::site
