#include "contacts/forms/accessible.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "contacts/forms/form_rows.h"
#include "frame/general_text.h"
#include "platform/settings_internal.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::forms {
namespace {

using std::literals::string_view_literals::operator""sv;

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

// The first `c` in `text` at or after `from`, eight characters at a time where SSE2 is there: the
// cells are scanned for every row of every form.
size_t FindChar(std::u16string_view text, char16_t c, size_t from) {
  const char16_t* data = text.data();
  const size_t size = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= size; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, needle));
    if (mask != 0) return i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1);
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == c) return i;
  }
  return std::u16string_view::npos;
}

// A field of a cell: the tag [start, end) with its closing ">", its id, type and name (views of the
// cell).
struct Field {
  size_t start = 0;
  size_t end = 0;
  std::u16string_view id;
  std::u16string_view type;  // as written: compared without regard to case
  std::u16string_view name;
  bool named = false;                                // carries aria-label of its own
  std::u16string_view end_tag;                       // of a select or textarea; empty for an input
  size_t after_end_tag = std::u16string_view::npos;  // where the end tag ends, when there is one
};

bool IsType(const Field& field, std::u16string_view type) { return EqualsIgnoreAsciiCase(field.type, type); }

// The value of an attribute that starts at `begin` of `tag` (after its "="), quoted or not (the
// organisation form writes id=osts).
std::u16string_view AttributeValue(std::u16string_view tag, size_t begin) {
  size_t end;
  if (begin < tag.size() && tag[begin] == u'"') {
    end = FindChar(tag, u'"', ++begin);
  } else {
    end = tag.find_first_of(u" >"sv, begin);
  }
  return tag.substr(begin, end == std::u16string_view::npos ? 0 : end - begin);
}

// The field's id, type, name and own name from its start tag `tag`: each the first " NAME=" of the tag
// (one pass over its spaces).
void ReadAttributes(std::u16string_view tag, Field& field, bool input) {
  bool id = false, type = !input, name = false;
  for (size_t at = FindChar(tag, u' ', 0); at != std::u16string_view::npos; at = FindChar(tag, u' ', at + 1)) {
    const std::u16string_view rest = tag.substr(at + 1);
    if (!id && rest.starts_with(u"id="sv)) {
      field.id = AttributeValue(tag, at + 4);
      id = true;
    } else if (!type && rest.starts_with(u"type="sv)) {
      field.type = AttributeValue(tag, at + 6);
      type = true;
    } else if (!name && rest.starts_with(u"name="sv)) {
      field.name = AttributeValue(tag, at + 6);
      name = true;
    } else if (rest.starts_with(u"aria-label"sv)) {
      field.named = true;
    }
  }
}

// What is written into a cell at a position of the cell as given (the text before it unchanged).
struct Insertion {
  enum class Kind { kAlt, kAttributes, kMessage, kGroupAttributes };
  size_t at = 0;
  Kind kind = Kind::kAlt;
  std::u16string_view alt;              // kAlt
  std::u16string_view aria_label;       // kAttributes: empty for none
  bool required = false;                // kAttributes, kGroupAttributes
  const FieldMessage* error = nullptr;  // kAttributes, kMessage, kGroupAttributes
  std::u16string_view described_id;     // kAttributes, kGroupAttributes: the id the message's id is made of
};

// The alt text insertion of the <img> tag [at, close) when it has none.
void AltText(std::u16string_view tag, size_t close, std::vector<Insertion>& insertions) {
  if (tag.find(u" alt="sv) != std::u16string_view::npos) return;
  std::u16string_view alt = u"";
  if (tag.find(u"padlock.gif"sv) != std::u16string_view::npos) alt = u"Read only";
  if (tag.find(u"tickbox_on.gif"sv) != std::u16string_view::npos) alt = u"Yes";
  insertions.push_back({.at = close, .kind = Insertion::Kind::kAlt, .alt = alt});
}

// What one pass over a cell finds: the alt text insertions of its images without one and, when
// `fields` is given, its fields in document order, the ids its <label for> name and where its radio
// group starts. Values in tags are encoded, so a tag ends at its first ">".
struct CellScan {
  std::vector<Field>* fields = nullptr;
  std::vector<std::u16string_view>* label_targets = nullptr;
  size_t radio_group = std::u16string_view::npos;
};
constexpr CellScan kImagesOnly{};

void Scan(std::u16string_view html, std::vector<Insertion>& insertions, CellScan& scan) {
  constexpr std::u16string_view kLabelFor = u"<label for=\"";
  constexpr std::u16string_view kRadioGroup = u"<span role=\"radiogroup\"";
  size_t fields_from = 0;    // a select's options and a textarea's text hold no fields
  bool fields_done = false;  // a field's tag without its ">": none after it
  for (size_t at = FindChar(html, u'<', 0); at != std::u16string_view::npos; at = FindChar(html, u'<', at + 1)) {
    // Most tags are none of these (cells, rows, options, ends): told apart by their first letter.
    const char16_t first = at + 1 < html.size() ? html[at + 1] : u'\0';
    if (first != u'i' && first != u'l' && first != u's' && first != u't') continue;
    const std::u16string_view rest = html.substr(at);
    if (rest.starts_with(u"<img "sv)) {
      const size_t close = FindChar(html, u'>', at);
      if (close == std::u16string_view::npos) return;
      AltText(html.substr(at, close - at), close, insertions);
      continue;
    }
    if (!scan.fields) continue;
    if (rest.starts_with(kLabelFor)) {
      const std::u16string_view target = rest.substr(kLabelFor.size());
      const size_t quote = FindChar(target, u'"', 0);
      if (quote != std::u16string_view::npos) scan.label_targets->push_back(target.substr(0, quote));
      continue;
    }
    if (scan.radio_group == std::u16string_view::npos && rest.starts_with(kRadioGroup)) {
      scan.radio_group = at;
      continue;
    }
    if (fields_done || at < fields_from) continue;
    const bool input = rest.starts_with(u"<input "sv);
    const bool select = !input && rest.starts_with(u"<select "sv);
    if (!input && !select && !rest.starts_with(u"<textarea "sv)) continue;
    const size_t close = FindChar(html, u'>', at);
    if (close == std::u16string_view::npos) {
      fields_done = true;
      continue;
    }
    Field field{.start = at, .end = close + 1};
    ReadAttributes(html.substr(at, close + 1 - at), field, input);
    if (!input) {
      field.end_tag = select ? u"</select>" : u"</textarea>";
      const size_t end = html.find(field.end_tag, close + 1);
      if (end != std::u16string_view::npos) field.after_end_tag = end + field.end_tag.size();
      fields_from = end == std::u16string_view::npos ? close + 1 : end + 1;
    }
    if (field.id.empty() || IsType(field, u"hidden"sv) || IsType(field, u"button"sv) || IsType(field, u"submit"sv)) {
      continue;
    }
    scan.fields->push_back(field);
  }
}

const FieldMessage* ErrorOf(std::u16string_view id) {
  for (const FieldMessage& error : field_errors) {
    if (error.field_id == id) return &error;
  }
  return nullptr;
}

// The names of the fields whose rows show no label text: the further lines of an address.
std::u16string_view UnlabelledName(std::u16string_view id) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kNames[] = {
      {u"Add2", u"Address line 2"},
      {u"Add3", u"Address line 3"},
  };
  for (const auto& [field, name] : kNames) {
    if (id == field) return name;
  }
  return {};
}

void AppendMessageSpan(std::u16string& out, const FieldMessage& error) {
  out += u" <span class=\"field-error\" id=\""sv;
  out += error.field_id;
  out += u"-error\">"sv;
  out += frame::HtmlEncode(error.message);
  out += u"</span>"sv;
}

void AppendInvalid(std::u16string& out, std::u16string_view id) {
  out += u" aria-invalid=\"true\" aria-describedby=\""sv;
  out += id;
  out += u"-error\""sv;
}

void Write(std::u16string& out, const Insertion& insertion) {
  switch (insertion.kind) {
    case Insertion::Kind::kAlt:
      out += u" alt=\""sv;
      out += insertion.alt;
      out += u'"';
      return;
    case Insertion::Kind::kAttributes:
      if (!insertion.aria_label.empty()) {
        out += u" aria-label=\""sv;
        out += insertion.aria_label;
        out += u'"';
      }
      [[fallthrough]];
    case Insertion::Kind::kGroupAttributes:
      if (insertion.required) out += u" aria-required=\"true\""sv;
      if (insertion.error) AppendInvalid(out, insertion.described_id);
      return;
    case Insertion::Kind::kMessage:
      AppendMessageSpan(out, *insertion.error);
      return;
  }
}

// `out` = `cell` with `insertions` (each at a position within the cell) written in, sorted here by
// position, those at one position in the order given.
void Apply(std::u16string& out, std::u16string_view cell, std::vector<Insertion>& insertions) {
  out.clear();
  // A few per cell, mostly in order already: an insertion sort, which allocates nothing.
  for (size_t i = 1; i < insertions.size(); ++i) {
    for (size_t j = i; j > 0 && insertions[j].at < insertions[j - 1].at; --j) {
      std::swap(insertions[j], insertions[j - 1]);
    }
  }
  size_t from = 0;
  for (const Insertion& insertion : insertions) {
    out.append(cell.substr(from, insertion.at - from));
    from = insertion.at;
    Write(out, insertion);
  }
  out.append(cell.substr(from));
}

// The calling thread's working storage, kept between rows so that their capacity is reused.
struct Buffers {
  std::vector<Field> fields;
  std::vector<std::u16string_view> label_targets;
  std::vector<Insertion> insertions;       // of the marker, then of the label
  std::vector<Insertion> cell_insertions;  // of the input cell
  std::u16string text;
  std::u16string scratch;
  std::u16string marker;
  std::u16string label;
  std::u16string input;
};

// The label text of `label` into `text` (see LabelText).
void AppendLabelText(std::u16string& text, std::u16string_view label) {
  text.clear();
  bool in_tag = false;
  for (size_t i = 0; i < label.size(); ++i) {
    const char16_t c = label[i];
    if (in_tag) {
      in_tag = c != u'>';
    } else if (c == u'<') {
      in_tag = true;
    } else if (c == u'&' && label.substr(i).starts_with(u"&nbsp;"sv)) {
      text += u' ';
      i += 5;
    } else if (c == u'"') {
      text += u"&quot;"sv;
    } else {
      text += c;
    }
  }
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(u' ') + 1);
  text.erase(0, first);
  if (text.ends_with(u':')) text.pop_back();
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
  AppendLabelText(text, label);
  return text;
}

RowCells AccessibleCells(RowCells cells) {
  thread_local Buffers buffers;
  std::vector<Insertion>& insertions = buffers.insertions;
  CellScan images = kImagesOnly;
  // The marker's images.
  insertions.clear();
  Scan(cells.marker, insertions, images);
  Apply(buffers.marker, cells.marker, insertions);
  // The input cell's images, fields, labels and radio group.
  const std::u16string_view cell = cells.input;
  std::vector<Field>& fields = buffers.fields;
  std::vector<std::u16string_view>& label_targets = buffers.label_targets;
  fields.clear();
  label_targets.clear();
  CellScan scan{.fields = &fields, .label_targets = &label_targets};
  std::vector<Insertion>& cell_insertions = buffers.cell_insertions;
  cell_insertions.clear();
  Scan(cell, cell_insertions, scan);
  // The nine-space star is the fixed mark of type rows and of the quick details form, not a requirement.
  const bool mandatory = cells.marker.find(u'*') != std::u16string_view::npos && cells.marker != kNineSpaceStar;
  std::u16string& text = buffers.text;
  AppendLabelText(text, cells.label);
  const bool radio = !fields.empty() && IsType(fields.front(), u"radio"sv);
  const Field* labelled = nullptr;
  std::u16string& label = buffers.label;
  label.clear();
  if (radio) {
    label += u"<span id=\""sv;
    label += fields.front().name;
    label += u"-label\">"sv;
  } else if (!fields.empty() && text.empty()) {
    // No label text to tie: the field is named by aria-label below.
  } else if (!fields.empty()) {
    labelled = &fields.front();
    label += u"<label for=\""sv;
    label += labelled->id;
    label += u"\">"sv;
  }
  // The label's own text with its images' alt texts.
  insertions.clear();
  Scan(cells.label, insertions, images);
  Apply(buffers.scratch, cells.label, insertions);
  label += buffers.scratch;
  if (radio) {
    label += u"</span>"sv;
  } else if (labelled) {
    label += u"</label>"sv;
  }
  // Each field's attributes and message.
  for (const Field& field : fields) {
    if (IsType(field, u"radio"sv)) continue;
    // A field with a label of its own in the cell (an extension) is not what the row's mark requires.
    bool own_label = false;
    for (std::u16string_view target : label_targets) own_label = own_label || target == field.id;
    Insertion attributes{.at = field.end - 1, .kind = Insertion::Kind::kAttributes};
    if (&field != labelled && !field.named && !own_label) {
      attributes.aria_label = text.empty() ? UnlabelledName(field.id) : std::u16string_view(text);
    }
    attributes.required = mandatory && !own_label;
    attributes.error = ErrorOf(field.id);
    attributes.described_id = field.id;
    cell_insertions.push_back(attributes);
    if (attributes.error) {
      // The message follows the field, after the end tag of a select or textarea.
      const size_t after = field.after_end_tag == std::u16string_view::npos ? field.end : field.after_end_tag;
      cell_insertions.push_back({.at = after, .kind = Insertion::Kind::kMessage, .error = attributes.error});
    }
  }
  // A radio group's requirement and error belong to the group.
  if (const size_t group = scan.radio_group; group != std::u16string_view::npos) {
    const std::u16string_view name = fields.empty() ? std::u16string_view() : fields.front().name;
    const FieldMessage* error = ErrorOf(name);
    if (error) {
      const size_t end = cell.find(u"</span>"sv, group);
      if (end != std::u16string_view::npos) {
        cell_insertions.push_back({.at = end + 7, .kind = Insertion::Kind::kMessage, .error = error});
      }
    }
    if (const size_t close = FindChar(cell, u'>', group); close != std::u16string_view::npos) {
      cell_insertions.push_back({.at = close,
                                 .kind = Insertion::Kind::kGroupAttributes,
                                 .required = mandatory,
                                 .error = error,
                                 .described_id = name});
    }
  }
  Apply(buffers.input, cell, cell_insertions);
  return {buffers.marker, label, buffers.input};
}

}  // namespace tarnbeck::forms
