// TokenMerge: the replacement of merge tokens in an e-mail text, token after token in list order,
// as if each token's turn were "replace every occurrence of the token in the text as it now stands
// by its value" (left to right, an inserted value never searched again for the same token), without
// copying the text once per token.
//
// The text is scanned once for every token. While the occurrences found do not overlap and no value
// inserted so far can take part in an occurrence of a later token (alone, with its neighbours in the
// text, or by joining them when it is empty), each later token's occurrences are exactly those of
// the first scan, and the result is written in one pass at the end. The first value that could
// create an occurrence of a later token (or overlapping occurrences in the first scan) switches the
// merge to replacing in a copy of the text, token by token, for the rest: the same result either way.
//
// Thread rules: one thread at a time; the tokens and the text are the caller's until Text().
#ifndef TARNBECK_MESSAGING_MAIL_MERGE_PASS_H_
#define TARNBECK_MESSAGING_MAIL_MERGE_PASS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnbeck::messaging {

class TokenMerge {
 public:
  // `tokens` in list order; an empty token occurs nowhere.
  TokenMerge(std::u16string_view text, std::vector<std::u16string> tokens);

  // Whether token `k` occurs in the text as the replacements of the tokens before it left it.
  // REQUIRES: the tokens before `k` have had their turn (Replace, or were skipped as absent).
  bool Occurs(size_t k) const;

  // Token `k`'s turn: every occurrence becomes `value`. REQUIRES: Occurs(k), each token once.
  void Replace(size_t k, std::u16string value);

  // The text with the replacements made so far.
  std::u16string Text() const;

 private:
  struct Occurrence {
    size_t at;
    uint32_t token;
  };

  void Scan();
  // Whether `value`, put in place of the occurrences of token `k`, could be part of an occurrence of
  // a token after `k`.
  bool CouldFormLaterToken(size_t k, std::u16string_view value) const;
  // Leaves the single pass: the text as it stands becomes the copy the rest is replaced in.
  void GoSequential();

  std::u16string_view text_;
  std::vector<std::u16string> tokens_;
  std::vector<Occurrence> occurrences_;                // by position, not overlapping
  std::vector<uint32_t> counts_;                       // occurrences per token
  std::vector<std::optional<std::u16string>> values_;  // per token, once replaced
  std::optional<std::u16string> sequential_;           // the text, once the single pass is left
};

}  // namespace tarnbeck::messaging

#endif  // TARNBECK_MESSAGING_MAIL_MERGE_PASS_H_
