// Report.ReportRenderURL: the address that sends the browser to the report's render page.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/decimal.h"
#include "reports/url_signature.h"
#include "reports/url_value.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/report.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

constexpr std::u16string_view kNullMarker = u"[/NULL]";
constexpr size_t kCheckSumLength = 32;

// The URL under construction: pieces are appended in place, without temporaries.
class UrlText {
 public:
  explicit UrlText(size_t reserve) { text_.reserve(reserve); }
  UrlText& operator<<(std::u16string_view piece) {
    text_.append(piece);
    return *this;
  }
  UrlText& operator<<(char16_t c) {
    text_.push_back(c);
    return *this;
  }
  UrlText& Encoded(std::u16string_view value) {
    reports::AppendUrlEncoded(text_, value);
    return *this;
  }
  UrlText& Sum(std::u16string_view value, std::u16string_view key) {
    reports::AppendCheckSum(text_, value, key);
    return *this;
  }
  // The last `count` characters (a check sum just appended, to repeat it).
  std::u16string_view Last(size_t count) const { return std::u16string_view(text_).substr(text_.size() - count); }
  std::u16string& text() { return text_; }

 private:
  std::u16string text_;
};

// "&{pass}D={d}&PCheckSum{i}D={sum}" ... "&PCheckSumDateCheck{i}=Y": day, month and year of `date`
// in decimal without leading zeros, each with the check sum of its text and the key.
void AppendDateCheckSums(UrlText& url, Date date, std::u16string_view position, std::u16string_view pass,
                         std::u16string_view key) {
  DateParts parts = SplitDate(date);
  const std::pair<char16_t, int> pieces[] = {{u'D', parts.day}, {u'M', parts.month}, {u'Y', parts.year}};
  for (const auto& [letter, number] : pieces) {
    std::u16string text = Decimal(number);
    url << u'&' << pass << letter << u'=' << text;
    url << u"&PCheckSum" << position << letter << u'=';
    url.Sum(text, key);
  }
  url << u"&PCheckSumDateCheck" << position << u"=Y";
}

bool IsDateType(ReportParameterDataType type) { return type == rpdtDateTime || type == rpdtDate; }

// The result of `lookup` in one of a page instance's override lists, run only when that list holds
// pairs (most pages have none, and a lookup folds its key first).
template <typename Lookup>
std::optional<std::u16string> Override(bool any, Lookup lookup) {
  return any ? lookup() : std::nullopt;
}

}  // namespace

std::u16string Report::ReportRenderURL(const std::u16string& theGlobalHashKey, int16_t ReportPageInstanceRef) const {
  const ReportPageInstance& page =
      PageInstanceOf(ReportPageInstanceRef == 0 ? current_page_instance_ref_ : ReportPageInstanceRef);
  const ReportParameterSet& set = *page.GetParameterSet();
  int16_t count = set.GetParameterCount();
  const bool any_temp = page.HasTempParameters();
  const bool any_user_defined = page.HasUserDefinedParameters();
  UrlText url(render_page_.size() + 32 + static_cast<size_t>(count) * 120);
  url << render_page_ << u'?';
  for (int16_t i = 1; i <= count; ++i) {
    const ReportParameter& parameter = *set.parameters().At(i);
    if (i > 1) {
      url << u'&';
    }
    std::u16string position = Decimal(i);
    const std::u16string& pass = parameter.GetParameterDefPassName();
    std::u16string own_value = ToText(parameter.GetParameterValue());
    std::optional<std::u16string> value = Override(any_temp, [&] { return page.TempValue(own_value); });
    if (!value) {
      value = Override(any_user_defined, [&] { return page.UserDefinedValue(parameter.GetParameterDefName()); });
    }
    bool overridden = value.has_value();
    if (!overridden && own_value == kNullMarker) {
      // No value pair, no date part: the entry is the check sum alone, of the empty value.
      url << u"&PCheckSum" << position << u'=';
      url.Sum(u"", theGlobalHashKey);
      continue;
    }
    const std::u16string& typed = overridden ? *value : own_value;
    // A character outside code page 1252 travels as "?": the sums are of what is sent.
    std::u16string sent;
    if (!reports::SentUnchanged(typed)) sent = reports::SentValue(typed);
    const std::u16string& v = sent.empty() ? typed : sent;
    url << pass << u'=';
    url.Encoded(v) << u"&PCheckSum" << position << u'=';
    url.Sum(v, theGlobalHashKey);
    const std::u16string sum(url.Last(kCheckSumLength));
    Date date;
    if (IsDateType(parameter.GetParameterDataType()) && ParseDate(v, date)) {
      AppendDateCheckSums(url, date, position, pass, theGlobalHashKey);
    }
    if (!overridden) {
      url << u"&PCheckSum" << position << u'=' << sum;
    }
  }
  url << u"&ParamCount=" << Decimal(count);
  if (std::optional<std::u16string> signing_key = reports::RenderUrlSigningKey()) {
    return reports::SignUrl(url.text(), *signing_key, reports::UnixNow() + reports::RenderUrlLifetime());
  }
  return std::move(url.text());
}

}  // namespace tarnbeck
