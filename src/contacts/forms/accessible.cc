#include "contacts/forms/accessible.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "frame/general_text.h"
#include "platform/settings_internal.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::forms {
namespace {

std::atomic<bool> accessible_default{false};

thread_local std::vector<FieldMessage> field_errors;

struct CachedSetting {
  std::optional<uint64_t> generation;
  std::optional<bool> value;  // nothing: not set
};

std::optional<bool> ReadSetting() {
  const std::optional<std::u16string> text = GetSetting("AccessibleForms");
  if (!text) return std::nullopt;
  std::u16string word;
  for (char16_t c : *text) {
    if (c != u' ' && c != u'\t') word += AsciiLower(c);
  }
  for (std::u16string_view on : {u"1", u"true", u"yes", u"on"}) {
    if (word == on) return true;
  }
  for (std::u16string_view off : {u"0", u"false", u"no", u"off"}) {
    if (word == off) return false;
  }
  Raise(err::kInvalidArgument, u"the setting AccessibleForms must be 1 or 0 (true or false, yes or no, on or off)");
}

// A field of a cell: the tag [start, end) with its closing ">", its id, type and name.
struct Field {
  size_t start = 0;
  size_t end = 0;
  std::u16string id;
  std::u16string type;
  std::u16string name;
  bool named = false;           // carries aria-label of its own
  std::u16string_view end_tag;  // of a select or textarea; empty for an input
};

// The value of attribute `name` in `tag`, quoted or not (the organisation form writes id=osts), in
// lower case for the type.
std::u16string Attribute(std::u16string_view tag, std::u16string_view name) {
  // Built by appends: g++ 12 at -O3 misreads a literal + temporary as an overlapping copy.
  std::u16string key(1, u' ');
  key += name;
  key += u'=';
  const size_t at = tag.find(key);
  if (at == std::u16string_view::npos) return {};
  size_t begin = at + key.size();
  size_t end;
  if (begin < tag.size() && tag[begin] == u'"') {
    end = tag.find(u'"', ++begin);
  } else {
    end = tag.find_first_of(u" >", begin);
  }
  return std::u16string(tag.substr(begin, end == std::u16string_view::npos ? 0 : end - begin));
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = AsciiLower(c);
  return text;
}

// The fields of `html` in document order. Values in tags are encoded, so a tag ends at its first ">".
std::vector<Field> Fields(std::u16string_view html) {
  std::vector<Field> fields;
  for (size_t at = html.find(u'<'); at != std::u16string_view::npos; at = html.find(u'<', at + 1)) {
    const std::u16string_view rest = html.substr(at);
    const bool input = rest.starts_with(u"<input ");
    const bool select = rest.starts_with(u"<select ");
    if (!input && !select && !rest.starts_with(u"<textarea ")) continue;
    const size_t close = html.find(u'>', at);
    if (close == std::u16string_view::npos) break;
    const std::u16string_view tag = html.substr(at, close + 1 - at);
    Field field{at,
                close + 1,
                Attribute(tag, u"id"),
                input ? Lower(Attribute(tag, u"type")) : std::u16string(),
                Attribute(tag, u"name"),
                tag.find(u" aria-label") != std::u16string_view::npos,
                input    ? u""
                : select ? u"</select>"
                         : u"</textarea>"};
    // A select's options and a textarea's text hold no fields: the scan goes on after the end tag.
    if (!field.end_tag.empty()) {
      const size_t end = html.find(field.end_tag, close + 1);
      at = end == std::u16string_view::npos ? close : end;
    }
    if (field.id.empty() || field.type == u"hidden" || field.type == u"button" || field.type == u"submit") continue;
    fields.push_back(std::move(field));
  }
  return fields;
}

const FieldMessage* ErrorOf(const std::u16string& id) {
  for (const FieldMessage& error : field_errors) {
    if (error.field_id == id) return &error;
  }
  return nullptr;
}

// The names of the fields whose rows show no label text: the further lines of an address.
std::u16string UnlabelledName(std::u16string_view id) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kNames[] = {
      {u"Add2", u"Address line 2"},
      {u"Add3", u"Address line 3"},
  };
  for (const auto& [field, name] : kNames) {
    if (id == field) return std::u16string(name);
  }
  return {};
}

std::u16string MessageSpan(const FieldMessage& error) {
  return u" <span class=\"field-error\" id=\"" + error.field_id + u"-error\">" + frame::HtmlEncode(error.message) +
         u"</span>";
}

// Alt text for each <img> of `html` that has none.
void AddAltTexts(std::u16string& html) {
  for (size_t at = html.find(u"<img "); at != std::u16string::npos; at = html.find(u"<img ", at + 1)) {
    const size_t close = html.find(u'>', at);
    if (close == std::u16string::npos) return;
    const std::u16string_view tag = std::u16string_view(html).substr(at, close - at);
    if (tag.find(u" alt=") != std::u16string_view::npos) continue;
    std::u16string_view alt = u"";
    if (tag.find(u"padlock.gif") != std::u16string_view::npos) alt = u"Read only";
    if (tag.find(u"tickbox_on.gif") != std::u16string_view::npos) alt = u"Yes";
    html.insert(close, u" alt=\"" + std::u16string(alt) + u"\"");
  }
}

}  // namespace

bool AccessibleForms() {
  thread_local CachedSetting cached;
  const uint64_t generation = platform::SettingsGeneration();
  if (cached.generation != generation) {
    cached.value = ReadSetting();
    cached.generation = generation;
  }
  return cached.value.value_or(accessible_default.load(std::memory_order_relaxed));
}

void SetAccessibleFormsDefault(bool on) { accessible_default.store(on, std::memory_order_relaxed); }

FieldErrorScope::FieldErrorScope(std::vector<FieldMessage> errors) : previous_(std::move(field_errors)) {
  field_errors = std::move(errors);
}

FieldErrorScope::~FieldErrorScope() { field_errors = std::move(previous_); }

std::u16string LabelText(std::u16string_view label) {
  std::u16string text;
  bool in_tag = false;
  for (size_t i = 0; i < label.size(); ++i) {
    const char16_t c = label[i];
    if (in_tag) {
      in_tag = c != u'>';
    } else if (c == u'<') {
      in_tag = true;
    } else if (label.substr(i).starts_with(u"&nbsp;")) {
      text += u' ';
      i += 5;
    } else if (c == u'"') {
      text += u"&quot;";
    } else {
      text += c;
    }
  }
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  text = text.substr(first, text.find_last_not_of(u' ') + 1 - first);
  if (text.ends_with(u':')) text.pop_back();
  return text;
}

RowCells AccessibleCells(RowCells cells) {
  for (std::u16string* part : {&cells.marker, &cells.label, &cells.input}) AddAltTexts(*part);
  const std::vector<Field> fields = Fields(cells.input);
  // The nine-space star is the fixed mark of type rows and of the quick details form, not a requirement.
  const bool mandatory = cells.marker.find(u'*') != std::u16string::npos && cells.marker != u"         *";
  const std::u16string text = LabelText(cells.label);
  const Field* labelled = nullptr;
  if (!fields.empty() && fields.front().type == u"radio") {
    cells.label = u"<span id=\"" + fields.front().name + u"-label\">" + cells.label + u"</span>";
  } else if (!fields.empty() && text.empty()) {
    // No label text to tie: the field is named by aria-label below.
  } else if (!fields.empty()) {
    labelled = &fields.front();
    cells.label = u"<label for=\"" + labelled->id + u"\">" + cells.label + u"</label>";
  }
  std::u16string& cell = cells.input;
  // Each field's attributes and message, from the last field back so that the positions of the earlier
  // ones hold.
  for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
    if (field->type == u"radio") continue;
    std::u16string attributes;
    // A field with a label of its own in the cell (an extension) is not what the row's mark requires.
    const bool own_label = cell.find(u"<label for=\"" + field->id + u"\"") != std::u16string::npos;
    if (&*field != labelled && !field->named && !own_label) {
      const std::u16string name = text.empty() ? UnlabelledName(field->id) : text;
      if (!name.empty()) attributes += u" aria-label=\"" + name + u"\"";
    }
    if (mandatory && !own_label) attributes += u" aria-required=\"true\"";
    const FieldMessage* error = ErrorOf(field->id);
    if (error) {
      attributes += u" aria-invalid=\"true\" aria-describedby=\"" + field->id + u"-error\"";
      // The message follows the field, after the end tag of a select or textarea.
      size_t after = field->end;
      if (!field->end_tag.empty()) {
        const size_t end = cell.find(field->end_tag, field->end);
        if (end != std::u16string::npos) after = end + field->end_tag.size();
      }
      cell.insert(after, MessageSpan(*error));
    }
    cell.insert(field->end - 1, attributes);
  }
  // A radio group's requirement and error belong to the group (after the fields: its start tag comes
  // before them, so their positions held).
  if (const size_t group = cell.find(u"<span role=\"radiogroup\""); group != std::u16string::npos) {
    const std::u16string name = fields.empty() ? std::u16string() : fields.front().name;
    const FieldMessage* error = ErrorOf(name);
    std::u16string attributes = mandatory ? u" aria-required=\"true\"" : u"";
    if (error) {
      attributes += u" aria-invalid=\"true\" aria-describedby=\"" + name + u"-error\"";
      const size_t end = cell.find(u"</span>", group);
      if (end != std::u16string::npos) cell.insert(end + 7, MessageSpan(*error));
    }
    cell.insert(cell.find(u'>', group), attributes);
  }
  return cells;
}

}  // namespace tarnbeck::forms
