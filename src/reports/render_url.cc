// Report.ReportRenderURL: the address that sends the browser to the report's render page.
#include <string>

#include "platform/trim_spaces.h"
#include "reports/url_signature.h"
#include "reports/url_value.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/report.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

constexpr std::u16string_view kNullMarker = u"[/NULL]";

std::u16string Decimal(int value) { return FromUtf8(std::to_string(value)); }

// "&{pass}D={d}&PCheckSum{i}D={sum}" ... "&PCheckSumDateCheck{i}=Y": day, month and year of `date`
// in decimal without leading zeros, each with the check sum of its text and the key.
void AppendDateCheckSums(std::u16string& url, Date date, const std::u16string& position, const std::u16string& pass,
                         std::u16string_view key) {
  DateParts parts = SplitDate(date);
  const std::pair<char16_t, int> pieces[] = {{u'D', parts.day}, {u'M', parts.month}, {u'Y', parts.year}};
  for (const auto& [letter, number] : pieces) {
    std::u16string text = Decimal(number);
    url += u'&' + pass + letter + u'=' + text;
    url += u"&PCheckSum" + position + letter + u'=' + reports::CheckSum(text, key);
  }
  url += u"&PCheckSumDateCheck" + position + u"=Y";
}

bool IsDateType(ReportParameterDataType type) { return type == rpdtDateTime || type == rpdtDate; }

}  // namespace

std::u16string Report::ReportRenderURL(const std::u16string& theGlobalHashKey, int16_t ReportPageInstanceRef) const {
  const ReportPageInstance& page =
      PageInstanceOf(ReportPageInstanceRef == 0 ? current_page_instance_ref_ : ReportPageInstanceRef);
  const ReportParameterSet& set = *page.GetParameterSet();
  int16_t count = set.GetParameterCount();
  std::u16string url = render_page_ + u'?';
  for (int16_t i = 1; i <= count; ++i) {
    const ReportParameter& parameter = *set.parameters().At(i);
    if (i > 1) {
      url += u'&';
    }
    std::u16string position = Decimal(i);
    const std::u16string& pass = parameter.GetParameterDefPassName();
    std::u16string own_value = ToText(parameter.GetParameterValue());
    std::optional<std::u16string> value = page.TempValue(own_value);
    if (!value) {
      value = page.UserDefinedValue(parameter.GetParameterDefName());
    }
    bool overridden = value.has_value();
    if (!overridden && own_value == kNullMarker) {
      // No value pair, no date part: the entry is the check sum alone, of the empty value.
      url += u"&PCheckSum" + position + u'=' + reports::CheckSum(u"", theGlobalHashKey);
      continue;
    }
    const std::u16string& v = overridden ? *value : own_value;
    std::u16string sum = reports::CheckSum(v, theGlobalHashKey);
    url += pass + u'=' + reports::UrlEncodeValue(v);
    url += u"&PCheckSum" + position + u'=' + sum;
    Date date;
    if (IsDateType(parameter.GetParameterDataType()) && ParseDate(v, date)) {
      AppendDateCheckSums(url, date, position, pass, theGlobalHashKey);
    }
    if (!overridden) {
      url += u"&PCheckSum" + position + u'=' + sum;
    }
  }
  url += u"&ParamCount=" + Decimal(count);
  if (std::optional<std::u16string> signing_key = reports::RenderUrlSigningKey()) {
    url = reports::SignUrl(url, *signing_key, reports::UnixNow() + reports::RenderUrlLifetime());
  }
  return url;
}

}  // namespace tarnbeck
