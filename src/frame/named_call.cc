// CallByName with named arguments: the slots of a positional call, placed from the member table.
#include <algorithm>
#include <string>
#include <vector>

#include "frame/binder.h"
#include "tarnbeck/bound_object.h"
#include "tarnbeck/catalogue.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

const Variant kNotGiven = Variant::Missing();

}  // namespace

NamedArgs::NamedArgs(std::initializer_list<std::pair<std::u16string_view, Variant>> given) {
  for (const auto& [name, value] : given) {
    if (std::any_of(given_.begin(), given_.end(),
                    [&](const auto& entry) { return EqualsIgnoreAsciiCase(entry.first, name); })) {
      Raise(err::kInvalidArgument, u"the argument " + std::u16string(name) + u" is given twice");
    }
    given_.emplace_back(std::u16string(name), value);
  }
}

NamedArgs& NamedArgs::Set(std::u16string_view name, Variant value) {
  for (auto& [given_name, given_value] : given_) {
    if (EqualsIgnoreAsciiCase(given_name, name)) {
      given_value = std::move(value);
      return *this;
    }
  }
  given_.emplace_back(std::u16string(name), std::move(value));
  return *this;
}

const Variant& NamedArgs::operator[](std::u16string_view name) const {
  for (const auto& [given_name, given_value] : given_) {
    if (EqualsIgnoreAsciiCase(given_name, name)) return given_value;
  }
  return kNotGiven;
}

Variant CallByName(const std::shared_ptr<Object>& object, std::u16string_view member, CallKind kind, NamedArgs& args) {
  if (!object) {
    Raise(err::kObjectNotSet, u"calling " + std::u16string(member));
  }
  const auto* bound = dynamic_cast<const BoundObject*>(object.get());
  const frame::Member* found =
      bound == nullptr || kind == CallKind::kPropertyPut ? nullptr : bound->Members().Find(member, kind);
  if (found == nullptr) {
    Raise(err::kNotSupported, std::u16string(object->ClassName()) + u" has no member " + std::u16string(member) +
                                  u" that takes named arguments");
  }
  // The slot of each given argument, in the order given.
  std::vector<size_t> slot_of;
  size_t slots = 0;
  for (const auto& [name, value] : args.given()) {
    size_t slot = 0;
    while (slot < found->params.size() && !EqualsIgnoreAsciiCase(found->params[slot].name, name)) ++slot;
    if (slot == found->params.size()) {
      Raise(err::kNamedArgumentNotFound, found->name + u" has no parameter " + name);
    }
    for (size_t earlier : slot_of) {
      if (earlier == slot) Raise(err::kInvalidArgument, found->name + u": the parameter " + name + u" is given twice");
    }
    slot_of.push_back(slot);
    if (slot + 1 > slots) slots = slot + 1;
  }
  // Every required slot is there, so that one left out is reported as omitted (449), not as a
  // wrong count of arguments.
  if (slots < found->required) slots = found->required;
  std::vector<Variant> positional(slots, Variant::Missing());
  for (size_t i = 0; i < slot_of.size(); ++i) positional[slot_of[i]] = args.given()[i].second;
  Variant result = object->Invoke(found->name, kind, positional);
  for (size_t i = 0; i < slot_of.size(); ++i) args.given()[i].second = std::move(positional[slot_of[i]]);
  return result;
}

}  // namespace tarnbeck
