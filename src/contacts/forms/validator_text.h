// The validator text of the address form: "Field,Label|" for each mandatory field. BuildAddress
// writes it into the form's AddValidate field; AmmendLocation reads it back from the posted form and
// names each missing field by its label.
#ifndef TARNBECK_CONTACTS_FORMS_VALIDATOR_TEXT_H_
#define TARNBECK_CONTACTS_FORMS_VALIDATOR_TEXT_H_

#include <string>
#include <string_view>

namespace tarnbeck::forms {

class ValidatorText {
 public:
  // Appends "field,label|".
  void Add(std::u16string_view field, std::u16string_view label) {
    text_ += field;
    text_ += u',';
    text_ += label;
    text_ += u'|';
  }
  const std::u16string& text() const { return text_; }

 private:
  std::u16string text_;
};

// Calls `item(field, label)` for each item of `text`, in order: items end at '|' (the last may
// not), the field ends at the first ',' and an item without one is its own label.
template <typename Item>
void ForEachValidatorItem(std::u16string_view text, Item&& item) {
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t bar = rest.find(u'|');
    const std::u16string_view entry = rest.substr(0, bar);
    rest = bar == std::u16string_view::npos ? std::u16string_view() : rest.substr(bar + 1);
    const size_t comma = entry.find(u',');
    item(entry.substr(0, comma), comma == std::u16string_view::npos ? entry : entry.substr(comma + 1));
  }
}

}  // namespace tarnbeck::forms

#endif  // TARNBECK_CONTACTS_FORMS_VALIDATOR_TEXT_H_
