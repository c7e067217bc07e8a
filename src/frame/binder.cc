#include "frame/binder.h"

#include <stdexcept>

#include "frame/error_trap.h"
#include "tarnbeck/text.h"

namespace tarnbeck::frame {

size_t MemberTable::FoldedHash::operator()(std::u16string_view name) const {
  // FNV-1a over the ASCII-folded code units.
  size_t hash = 1469598103934665603ull;
  for (char16_t c : name) {
    hash = (hash ^ static_cast<size_t>(AsciiLower(c))) * 1099511628211ull;
  }
  return hash;
}

bool MemberTable::FoldedEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  return EqualsIgnoreAsciiCase(a, b);
}

MemberTable::MemberTable(std::u16string_view class_name, std::initializer_list<std::vector<Member>> groups)
    : class_name_(class_name) {
  for (const auto& group : groups) {
    for (const auto& member : group) {
      members_.push_back(member);
    }
  }
  index_.reserve(members_.size());
  for (size_t i = 0; i < members_.size(); ++i) {
    Slots& slots = index_[members_[i].name];
    int& slot = members_[i].kind == CallKind::kMethod        ? slots.method
                : members_[i].kind == CallKind::kPropertyGet ? slots.get
                                                             : slots.put;
    if (slot != -1) {
      throw std::logic_error("member declared twice: " + ToUtf8(class_name_) + "." + ToUtf8(members_[i].name));
    }
    slot = static_cast<int>(i);
  }
}

const Member* MemberTable::Find(std::u16string_view name, CallKind kind) const {
  auto found = index_.find(name);
  if (found == index_.end()) {
    return nullptr;
  }
  const Slots& slots = found->second;
  int slot = -1;
  switch (kind) {
    case CallKind::kMethod:
      slot = slots.method != -1 ? slots.method : slots.get;
      break;
    case CallKind::kPropertyGet:
      slot = slots.get != -1 ? slots.get : slots.method;
      break;
    case CallKind::kPropertyPut:
      slot = slots.put;
      break;
  }
  return slot == -1 ? nullptr : &members_[static_cast<size_t>(slot)];
}

Variant InvokeMember(BoundObject& self, const Member& member, std::span<Variant> args) {
  if (args.size() > member.params.size() || args.size() < member.required) {
    Raise(err::kWrongArgumentCount, std::u16string(self.ClassName()) + u"." + member.name + u" takes " +
                                        (member.required == member.params.size()
                                             ? FromUtf8(std::to_string(member.params.size()))
                                             : FromUtf8(std::to_string(member.required) + " to " +
                                                        std::to_string(member.params.size()))) +
                                        u" arguments, " + FromUtf8(std::to_string(args.size())) + u" given");
  }
  for (size_t i = 0; i < member.required; ++i) {
    if (args[i].IsMissing()) {
      Raise(err::kArgumentNotOptional,
            u"'" + std::u16string(member.params[i].name) + u"' of " + std::u16string(self.ClassName()) + u"." +
                member.name);
    }
  }
  try {
    return member.thunk(self, args, member);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& exception) {
    throw AsError(exception);
  }
}

namespace internal {

void RethrowForArgument(const Error& error, const Member& member, size_t index) {
  // Only conversion failures are the argument's; keep the message of the place that knows, and say
  // which argument it was.
  throw Error(error.number(),
              error.description() + u" (argument '" + std::u16string(member.params[index].name) + u"' of " +
                  member.name + u")",
              error.source());
}

void CheckDeclaration(std::u16string_view name, size_t arity, const std::vector<Param>& params) {
  if (params.size() != arity) {
    throw std::logic_error("member " + ToUtf8(name) + " declares " + std::to_string(params.size()) +
                           " parameters for a function of " + std::to_string(arity));
  }
  bool optional_seen = false;
  for (const Param& param : params) {
    if (optional_seen && !param.optional) {
      throw std::logic_error("member " + ToUtf8(name) + ": a required parameter follows an optional one");
    }
    optional_seen = optional_seen || param.optional;
  }
}

}  // namespace internal
}  // namespace tarnbeck::frame
