// Report parameters: the reports with their saved pages (Report.LoadReport), a page's parameters
// (its ReportParameterSet) to change and save (SaveReport), a new page (CreateNewPageInstance), and
// the render link (ReportRenderURL) to the demo render page, which checks every check sum of the URL
// it receives (CheckRenderUrl) and shows the values.
#include <string>
#include <vector>

#include "reports/url_signature.h"
#include "site/html.h"
#include "site/page.h"
#include "site/rows.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/render_url_check.h"
#include "tarnbeck/report_enums.h"
#include "tarnbeck/text.h"

namespace tarnbeck::site {
namespace {

// The user context the staff site saves its pages under.
constexpr std::u16string_view kUserContext = u"demo";

std::u16string Decimal(int32_t number) { return FromUtf8(std::to_string(number)); }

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

std::shared_ptr<Object> PageOf(const std::shared_ptr<Object>& report, int16_t page_ref) {
  try {
    return Call(report, u"PageInstanceItem", {Variant(Decimal(page_ref))}).object();
  } catch (const Error& error) {
    if (error.number() == 5) throw PageError(404, "The report has no page " + std::to_string(page_ref) + ".");
    throw;
  }
}

constexpr size_t kMaxPageName = 255;

int16_t RefParam(const PageRequest& page, std::string_view name) {
  int32_t ref = page.Number(name);
  if (ref < 1 || ref > 32767)
    throw PageError(400, "The field \"" + std::string(name) + "\" must name a report or page.");
  return static_cast<int16_t>(ref);
}

std::string PageLink(int16_t report_ref, int16_t page_ref) {
  return "/reports/page?report=" + std::to_string(report_ref) + "&amp;page=" + std::to_string(page_ref);
}

void ReportList(PageRequest& page) {
  std::string body;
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
    body += "</ul>\r\n<form method=\"post\" action=\"/reports/new\">" + TokenField(page.session().token) +
            "<input type=\"hidden\" name=\"report\" value=\"" + std::to_string(ref) +
            "\"> <label>New page <input name=\"name\" size=\"30\"></label> <button type=\"submit\">Create</button>"
            "</form>\r\n";
  }
  page.Html("Reports", body);
}

void NewPage(PageRequest& page) {
  const int16_t report_ref = RefParam(page, "report");
  const std::u16string name = page.Text("name");
  if (name.empty()) throw PageError(400, "A new page needs a name.");
  // The page table's column holds 255 characters.
  if (name.size() > kMaxPageName) {
    throw PageError(400, "A page name is at most " + std::to_string(kMaxPageName) + " characters long.");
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
  std::string field(1, 'p');
  field += std::to_string(definition);
  return field;
}

struct Parameter {
  std::shared_ptr<Object> object;
  int16_t definition = 0;
  std::u16string name;
  std::u16string prompt;
  std::u16string value;
  int32_t type = 0;
};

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
    try {
      parameter.value = ToText(GetProperty(parameter.object, u"ParameterValue"));
    } catch (const Error& error) {
      if (error.number() != 94) throw;  // a Null value is shown empty
    }
    out.push_back(std::move(parameter));
  }
  return out;
}

void ShowPage(PageRequest& page, int16_t report_ref, int16_t page_ref, const std::vector<std::u16string>& messages) {
  std::shared_ptr<Object> report = LoadReport(report_ref);
  std::shared_ptr<Object> instance = PageOf(report, page_ref);
  std::string body;
  if (page.Param("saved") == "1") body += "<p class=\"note\" id=\"notice\">The parameters were saved.</p>\r\n";
  if (!messages.empty()) {
    body += "<ul class=\"messages\" id=\"messages\">\r\n";
    for (const std::u16string& message : messages) body += "<li>" + Escape(message) + "</li>\r\n";
    body += "</ul>\r\n";
  }
  body += "<p>Report: " + Escape(ToText(GetProperty(report, u"ReportName"))) + "</p>\r\n";
  body +=
      "<form method=\"post\" action=\"/reports/save\" id=\"ParameterForm\">\r\n" + TokenField(page.session().token) +
      "<input type=\"hidden\" name=\"report\" value=\"" + std::to_string(report_ref) +
      "\"><input type=\"hidden\" name=\"page\" value=\"" + std::to_string(page_ref) +
      "\">\r\n<table class=\"list\" id=\"parameters\">\r\n<tr><th>Parameter</th><th>Prompt</th><th>Value</th></tr>\r\n";
  for (const Parameter& parameter : Parameters(instance)) {
    const std::string field = FieldName(parameter.definition);
    body += "<tr><td>" + Escape(parameter.name) + "</td><td><label for=\"" + field + "\">" + Escape(parameter.prompt) +
            "</label></td><td><input id=\"" + field + "\" name=\"" + field + "\" size=\"30\" value=\"" +
            Escape(parameter.value) + "\"></td></tr>\r\n";
  }
  body += "</table>\r\n<p><button type=\"submit\" id=\"save\">Save the parameters</button></p>\r\n</form>\r\n";
  std::u16string url =
      ToText(Call(report, u"ReportRenderURL", {Variant(std::u16string(page.render_key())), Variant(page_ref)}));
  // This site signs its render links (the library signs them itself when RenderUrlSigningKey is set,
  // which is then the site's key too): the check sums alone do not bind which entries a URL holds.
  if (url.find(u"&Signature=") == std::u16string::npos) {
    url = reports::SignUrl(url, page.render_signing_key(), reports::UnixNow() + reports::RenderUrlLifetime());
  }
  body += "<p><a id=\"render\" href=\"" + Escape(url) + "\">Render the report with these values</a></p>\r\n";
  page.Html(ToUtf8(ToText(GetProperty(instance, u"PageName"))), body);
}

void ParameterPage(PageRequest& page) { ShowPage(page, RefParam(page, "report"), RefParam(page, "page"), {}); }

void SaveParameters(PageRequest& page) {
  const int16_t report_ref = RefParam(page, "report");
  const int16_t page_ref = RefParam(page, "page");
  std::shared_ptr<Object> report = LoadReport(report_ref);
  std::shared_ptr<Object> instance = PageOf(report, page_ref);
  std::vector<std::u16string> messages;
  for (const Parameter& parameter : Parameters(instance)) {
    const std::string field = FieldName(parameter.definition);
    if (!page.Has(field)) continue;
    const std::u16string text = page.Text(field);
    Variant value(text);
    switch (parameter.type) {
      case rpdtNumber:
      case rpdtCurrency: {
        double number = 0;
        if (!ParseNumber(text, number)) {
          messages.push_back(parameter.name + u" must be a number.");
          continue;
        }
        value = Variant(number);
        break;
      }
      case rpdtBoolean:
        if (!EqualsIgnoreAsciiCase(text, u"True") && !EqualsIgnoreAsciiCase(text, u"False")) {
          messages.push_back(parameter.name + u" must be True or False.");
          continue;
        }
        value = Variant(EqualsIgnoreAsciiCase(text, u"True"));
        break;
      case rpdtDate:
      case rpdtDateTime: {
        Date date{};
        if (!ParseDate(text, date)) {
          messages.push_back(parameter.name + u" must be a date.");
          continue;
        }
        break;
      }
      default:
        break;
    }
    PutProperty(parameter.object, u"ParameterValue", value);
  }
  if (!messages.empty()) {
    ShowPage(page, report_ref, page_ref, messages);
    page.response().status = 422;
    return;
  }
  Call(report, u"SaveReport", {});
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

void AddReportPages(Routes& routes) {
  routes.Get("/reports/", ReportList);
  routes.Post("/reports/new", NewPage);
  routes.Get("/reports/page", ParameterPage);
  routes.Post("/reports/save", SaveParameters);
  routes.Get("/reports/render", RenderPage);
}

}  // namespace tarnbeck::site
