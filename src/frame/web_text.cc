#include "frame/web_text.h"

#include "data/sqlite_functions.h"
#include "frame/general_sql.h"
#include "frame/module_state.h"
#include "frame/text_cache.h"
#include "platform/replace_all.h"
#include "platform/trim_spaces.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/host_dictionary.h"

namespace tarnbeck::frame {

namespace {

// Lower case as the platform's LCase gives it, for the alphabets the data layer folds.
std::u16string LowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = static_cast<char16_t>(data::FoldCase(c));
  return out;
}

bool LabelModeOn() {
  // A missing setting reads as false, so label mode is off unless it is configured. The second
  // setting narrows it to one address; when that is off, labels show for every visitor.
  if (!ToBool(GetWebConfig(u"globalShowLabel", 4))) return false;
  if (!ToBool(GetWebConfig(u"globalLabelsMyIPOnly", 4))) return true;
  return platform::TrimSpaces(CurrentModuleState().RemoteHostIP) ==
         platform::TrimSpaces(ToText(GetWebConfig(u"globalLablesIPAddress", 3)));
}

}  // namespace

Variant GetWebText(const std::u16string& area, const std::u16string& label_key, const std::u16string& default_text) {
  // One text is read as one member call: outside any, its label-mode settings and its text look at
  // the database once together instead of once each.
  const MemberCallScope call;
  const bool label_mode = LabelModeOn();

  std::shared_ptr<HostDictionary> dictionary = ShowTextDictionary();
  const std::u16string text_id = ToText(Variant(CurrentModuleState().TextID));
  const std::u16string key = area + label_key + text_id;
  Variant found;
  if (dictionary->Count() != 0 && dictionary->Exists(key)) {
    found = dictionary->Item(key);
    if (found.IsNull()) found = Variant(std::u16string());
  } else {
    found = CachedLookupValue(u"SELECT web_text FROM web_text WHERE web_text_area = '" + SqlQuoted(area) +
                              u"' AND web_text_label = '" + SqlQuoted(label_key) + u"' AND text_id = " + text_id);
  }

  std::u16string result;
  bool missing = found.IsBoolean() && !found.boolean();
  std::u16string text = missing ? std::u16string() : ToText(found);
  if (!missing && text == u"[/BLANK]") {
    result.clear();
  } else if (missing || text.empty()) {
    result = default_text;
  } else {
    result = text;
  }
  if (!label_mode) return Variant(std::move(result));

  Variant stored = CachedLookupValue(u"SELECT web_text_label FROM web_text WHERE web_text_area = '" + SqlQuoted(area) +
                                     u"' AND web_text_label = '" + SqlQuoted(label_key) + u"'");
  bool absent = stored.IsBoolean() && !stored.boolean();
  if (absent || LowerCase(ToText(stored)) != LowerCase(label_key)) {
    ExecuteSql(u"INSERT into web_text (web_text_label, web_text_area, text_id) VALUES ('" + SqlQuoted(label_key) +
                   u"', '" + SqlQuoted(area) + u"', 1)",
               std::u16string());
  }
  result = u"(" + area + u"/" + label_key + u")" + result;
  if (result.find(u"[/VAR]") != std::u16string::npos) result += u"<br><b><i> VAR available</i></b>";
  if (result.find(u"[/VAR1]") != std::u16string::npos) result += u"<br><b><i> VAR1 available</i></b>";
  if (result.find(u"[/VAR2]") != std::u16string::npos) result += u"<br><b><i> VAR2 available</i></b>";
  result = platform::ReplaceAll(result, u"[/VAR]", u"<i>(var)</i><u>[/VAR]</u>");
  result = platform::ReplaceAll(result, u"[/VAR1]", u"<i>(var1)</i><u>[/VAR1]</u>");
  result = platform::ReplaceAll(result, u"[/VAR2]", u"<i>(var2)</i><u>[/VAR2]</u>");
  return Variant(std::move(result));
}

}  // namespace tarnbeck::frame
