/*
 * Builds a class's member table and carries out calls through it. The constructor flattens the
 * declared groups into one list and hashes each name into a slot that holds the list indexes of
 * its method, get and put. Find turns a name and call kind into a member, and InvokeMember checks
 * the arguments before running the member's thunk. Mistakes in a declaration throw
 * std::logic_error while the table is built, whereas bad calls raise an Error.
 */
#include "frame/binder.h"

#include <stdexcept>

#include "frame/error_trap.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {

namespace {
// Member names are ASCII; folding is inline here because lookup is on every call's path.
inline char16_t Fold(char16_t c) {
  // Subtracting 'A' as an unsigned 16-bit value makes characters below it wrap to large numbers,
  // so one comparison tests the whole range: 'G' gives 6 and becomes 'g', '@' gives 65535 and
  // stays.
  return static_cast<char16_t>(c | (static_cast<unsigned>(static_cast<char16_t>(c - u'A')) < 26u ? 0x20 : 0));
}

// `folded` is already in lower case.
inline bool EqualFolded(std::u16string_view folded, std::u16string_view name) {
  if (folded.size() != name.size()) {
    return false;
  }
  unsigned differ = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    // Collects the differing bits of all positions; one nonzero result means the names differ.
    differ |= static_cast<unsigned>(Fold(name[i]) ^ folded[i]);
  }
  return differ == 0;
}

std::u16string FoldAll(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    c = Fold(c);
  }
  return folded;
}

}  // namespace

// Hashes the folded characters, so spellings that differ only in case get the same value and meet
// in the same slot.
uint32_t MemberTable::FoldedHash(std::u16string_view name) {
  uint32_t hash = static_cast<uint32_t>(name.size());
  for (char16_t c : name) {
    hash = hash * 31u + Fold(c);
  }
  // The slot index uses only the low bits, so the high bits are mixed into them.
  return hash ^ (hash >> 15);
}

MemberTable::MemberTable(std::u16string_view class_name, std::initializer_list<std::vector<Member>> groups,
                         std::u16string_view default_member)
    : class_name_(class_name), default_member_(default_member) {
  for (const auto& group : groups) {
    for (const auto& member : group) {
      members_.push_back(member);
    }
  }
  // Five members need 20 slots and get 32. The power of two lets mask_ replace a modulo, and at
  // least three quarters of the slots stay free, so each probe ends.
  size_t size = 8;
  while (size < members_.size() * 4) {
    size *= 2;
  }
  slots_.resize(size);
  folded_names_.resize(size);
  mask_ = static_cast<uint32_t>(size - 1);
  for (size_t i = 0; i < members_.size(); ++i) {
    const std::u16string& name = members_[i].name;
    uint32_t hash = FoldedHash(name);
    uint32_t at = hash & mask_;
    // Stops at a free slot or at one already holding this name, which lets a property's get and
    // put share a slot.
    while (slots_[at].name_of != -1 && !(slots_[at].hash == hash && EqualFolded(folded_names_[at], name))) {
      at = (at + 1) & mask_;
    }
    folded_names_[at] = FoldAll(name);
    Slot& slot_entry = slots_[at];
    slot_entry.hash = hash;
    slot_entry.name_of = static_cast<int16_t>(i);
    int16_t& slot = members_[i].kind == CallKind::kMethod        ? slot_entry.method
                    : members_[i].kind == CallKind::kPropertyGet ? slot_entry.get
                                                                 : slot_entry.put;
    // Same name and same kind, also when the two spellings differ only in case.
    if (slot != -1) {
      throw std::logic_error("member declared twice: " + ToUtf8(class_name_) + "." + ToUtf8(name));
    }
    slot = static_cast<int16_t>(i);
  }
  // Has to come after the loop, since Lookup needs the filled slots.
  if (!default_member_.empty() && Lookup(default_member_, FoldedHash(default_member_)) == nullptr) {
    throw std::logic_error("default member not declared: " + ToUtf8(class_name_) + "." + ToUtf8(default_member_));
  }
}

const MemberTable::Slot* MemberTable::Lookup(std::u16string_view name, uint32_t hash) const {
  for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.name_of == -1) {
      return nullptr;
    }
    if (slot.hash == hash && EqualFolded(folded_names_[at], name)) {
      return &slot;
    }
  }
}

// The result points into members_, so it lives as long as the table.
const Member* MemberTable::Find(std::u16string_view name, CallKind kind) const {
  if (name.empty()) {
    if (default_member_.empty()) {
      return nullptr;
    }
    name = default_member_;
  }
  const Slot* slots = Lookup(name, FoldedHash(name));
  if (slots == nullptr) {
    return nullptr;
  }
  int slot = -1;
  switch (kind) {
    case CallKind::kMethod:
      // The exact kind wins; the other readable kind is only a fallback. A put has none.
      slot = slots->method != -1 ? slots->method : slots->get;
      break;
    case CallKind::kPropertyGet:
      slot = slots->get != -1 ? slots->get : slots->method;
      break;
    case CallKind::kPropertyPut:
      slot = slots->put;
      break;
  }
  return slot == -1 ? nullptr : &members_[static_cast<size_t>(slot)];
}

Variant InvokeMember(BoundObject& self, const Member& member, std::span<Variant> args) {
  if (args.size() > member.params.size() || args.size() < member.required) {
    Raise(err::kWrongArgumentCount,
          std::u16string(self.ClassName()) + u"." + member.name + u" takes " +
              (member.required == member.params.size()
                   ? FromUtf8(std::to_string(member.params.size()))
                   : FromUtf8(std::to_string(member.required) + " to " + std::to_string(member.params.size()))) +
              u" arguments, " + FromUtf8(std::to_string(args.size())) + u" given");
  }
  // A long enough argument list can still hold Missing in a required position, which the count
  // check does not notice.
  for (size_t i = 0; i < member.required; ++i) {
    if (args[i].IsMissing()) {
      Raise(err::kArgumentNotOptional, u"'" + std::u16string(member.params[i].name) + u"' of " +
                                           std::u16string(self.ClassName()) + u"." + member.name);
    }
  }
  try {
    return member.thunk(self, args, member);
  } catch (const Error&) {
    // An Error passes through unchanged, keeping its number; other standard exceptions are turned
    // into one below.
    throw;
  } catch (const std::exception& exception) {
    throw AsError(exception);
  }
}

namespace internal {

void RethrowForArgument(const Error& error, const Member& member, size_t index) {
  // Only conversion failures are the argument's; keep the message of the place that knows, and say
  // which argument it was.
  throw Error(
      error.number(),
      error.description() + u" (argument '" + std::u16string(member.params[index].name) + u"' of " + member.name + u")",
      error.source());
}

void CheckDeclaration(std::u16string_view name, size_t arity, const std::vector<Param>& params) {
  if (params.size() != arity) {
    throw std::logic_error("member " + ToUtf8(name) + " declares " + std::to_string(params.size()) +
                           " parameters for a function of " + std::to_string(arity));
  }
  bool optional_seen = false;
  for (const Param& param : params) {
    // Method counts required parameters up to the first optional one, so a required one after it
    // would go unchecked.
    if (optional_seen && !param.optional) {
      throw std::logic_error("member " + ToUtf8(name) + ": a required parameter follows an optional one");
    }
    optional_seen = optional_seen || param.optional;
  }
}

}  // namespace internal
}  // namespace tarnbeck::frame
