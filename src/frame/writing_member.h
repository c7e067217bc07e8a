// WritingMember: the preamble of every member that writes records, as one declaration.
//
//   int32_t address::AddOrganisation(...) {
//     frame::WritingMember member({{CompanyName, u"CompanyName"}, ...}, connectionString);
//     ...  // the member's statements, each helper opening and closing its connections as before
//   }
//
// Its construction takes the steps in this order, so that a member cannot skip one or swap two:
//  1. every text argument named is checked for U+0000 (error 5 naming the first that holds one),
//     before anything runs: a refused text changes nothing;
//  2. the write lock of data::WriteLockScope is taken for the member's statements (nested members
//     share the outer member's; see data/write_lock.h for commit and loss);
//  3. the connection string is applied to the thread (an empty one keeps the stored one).
// A member that traps its errors makes its frame::ErrorTrap first and declares the WritingMember as
// the first line of the trapped body, so that a refused text is reported like any other error.
//
// Thread rules: those of WriteLockScope (per thread; ends on the thread that made it).
#ifndef TARNBECK_FRAME_WRITING_MEMBER_H_
#define TARNBECK_FRAME_WRITING_MEMBER_H_

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "data/write_lock.h"

namespace tarnbeck::frame {

// A text argument with its name, for checking a member's texts in one call.
struct NamedText {
  std::u16string_view text;
  std::u16string_view argument;
};

// frame::RequireNoNul of each of `texts` in order (error 5 naming the first that holds U+0000).
void RequireNoNul(std::span<const NamedText> texts);
inline void RequireNoNul(std::initializer_list<NamedText> texts) {
  RequireNoNul(std::span<const NamedText>(texts.begin(), texts.size()));
}

class WritingMember {
 public:
  // A member with no text argument to check passes {}; one with no connection string argument
  // passes none (the stored one is used).
  WritingMember(std::span<const NamedText> texts, const std::u16string& connection_string = kStored);
  WritingMember(std::initializer_list<NamedText> texts, const std::u16string& connection_string = kStored)
      : WritingMember(std::span<const NamedText>(texts.begin(), texts.size()), connection_string) {}
  WritingMember(const WritingMember&) = delete;
  WritingMember& operator=(const WritingMember&) = delete;

  // The thread's connection string after step 3.
  const std::u16string& connection_string() const { return connection_string_; }
  // For a member that stops with its failure result for a nested member's trapped failure.
  void LossReported() { write_lock_.LossReported(); }

 private:
  static const std::u16string kStored;  // empty: "use the stored connection string"

  struct Checked {
    explicit Checked(std::span<const NamedText> texts) { RequireNoNul(texts); }
  };

  // Declared in the order of the steps: members are constructed in this order.
  Checked checked_;
  data::WriteLockScope write_lock_;
  const std::u16string& connection_string_;
};

}  // namespace tarnbeck::frame

#endif  // TARNBECK_FRAME_WRITING_MEMBER_H_
