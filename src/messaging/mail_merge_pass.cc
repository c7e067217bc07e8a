#include "messaging/mail_merge_pass.h"

#include <algorithm>
#include <utility>

#include "platform/replace_all.h"

namespace tarnbeck::messaging {

namespace {

// Whether `token` can occur at a place that overlaps `value` (for an empty value: that starts before
// its place and ends after it), where the text reads `left` just before the value and `right` just
// after it. Beyond `left` (`right`) lies the start (end) of the text when `left_bounded`
// (`right_bounded`), else text that may read anything.
bool CanOverlap(std::u16string_view value, std::u16string_view token, std::u16string_view left, bool left_bounded,
                std::u16string_view right, bool right_bounded) {
  const ptrdiff_t nv = static_cast<ptrdiff_t>(value.size());
  const ptrdiff_t nt = static_cast<ptrdiff_t>(token.size());
  // The token starting at `d`, relative to the value's start.
  auto fits = [&](ptrdiff_t d) {
    for (ptrdiff_t s = 0; s < nt; ++s) {
      const ptrdiff_t r = d + s;
      const char16_t c = token[s];
      bool same;
      if (r >= 0 && r < nv) {
        same = value[r] == c;
      } else if (r < 0) {
        const size_t back = static_cast<size_t>(-r);
        same = back <= left.size() ? left[left.size() - back] == c : !left_bounded;
      } else {
        const size_t ahead = static_cast<size_t>(r - nv);
        same = ahead < right.size() ? right[ahead] == c : !right_bounded;
      }
      if (!same) return false;
    }
    return true;
  };
  if (nv == 0) {
    for (ptrdiff_t d = 1 - nt; d < 0; ++d) {
      if (fits(d)) return true;
    }
    return false;
  }
  // A token that starts within the value has its first character there; one that starts before it
  // has the value's first character in it.
  for (ptrdiff_t d = 0; d < nv; ++d) {
    if (value[d] == token[0] && fits(d)) return true;
  }
  for (ptrdiff_t j = 1; j < nt; ++j) {
    if (token[j] == value[0] && fits(-j)) return true;
  }
  return false;
}

}  // namespace

TokenMerge::TokenMerge(std::u16string_view text, std::vector<std::u16string> tokens)
    : text_(text), tokens_(std::move(tokens)) {
  Scan();
}

void TokenMerge::Scan() {
  counts_.assign(tokens_.size(), 0);
  values_.assign(tokens_.size(), std::nullopt);
  // The places where a token may begin: where the text holds a character whose low byte begins one
  // (an exact test follows), or, when every token begins with the same character (as "[Field]"
  // tokens do), that character, found by a plain search.
  bool may_begin[256] = {};
  bool any = false;
  bool one_first = true;
  char16_t first = 0;
  for (const std::u16string& token : tokens_) {
    if (token.empty()) continue;
    if (!any) first = token[0];
    if (token[0] != first) one_first = false;
    may_begin[token[0] & 0xFF] = true;
    any = true;
  }
  if (!any) return;
  const char16_t* text = text_.data();
  const size_t n = text_.size();
  const auto next_place = [&](size_t from) {
    if (one_first) return static_cast<size_t>(std::find(text + from, text + n, first) - text);
    while (from < n && !may_begin[text[from] & 0xFF]) ++from;
    return from;
  };
  size_t end_of_last = 0;
  for (size_t at = next_place(0); at < n; at = next_place(at + 1)) {
    const char16_t second = at + 1 < n ? text[at + 1] : u'\0';
    for (uint32_t k = 0; k < tokens_.size(); ++k) {
      const std::u16string& token = tokens_[k];
      if (token.empty() || token[0] != text[at]) continue;
      if (token.size() > 1 && (at + 1 == n || token[1] != second)) continue;  // most tokens part here
      if (text_.compare(at, token.size(), token) != 0) continue;
      if (!occurrences_.empty() && at < end_of_last) {  // two occurrences share characters
        GoSequential();
        return;
      }
      occurrences_.push_back({at, k});
      ++counts_[k];
      end_of_last = at + token.size();
    }
  }
}

bool TokenMerge::Occurs(size_t k) const {
  if (tokens_[k].empty()) return false;
  if (sequential_) return sequential_->find(tokens_[k]) != std::u16string::npos;
  return counts_[k] != 0;
}

void TokenMerge::Replace(size_t k, std::u16string value) {
  if (sequential_) {
    *sequential_ = platform::ReplaceAll(*sequential_, tokens_[k], value);
    return;
  }
  const bool could_form = CouldFormLaterToken(k, value);
  values_[k] = std::move(value);
  if (could_form) GoSequential();
}

bool TokenMerge::CouldFormLaterToken(size_t k, std::u16string_view value) const {
  for (size_t j = k + 1; j < tokens_.size(); ++j) {
    const std::u16string& token = tokens_[j];
    if (token.empty() || (value.empty() && token.size() < 2)) continue;
    // Without regard to the text around: most values share no alignment with a later token at all.
    if (!value.empty() && !CanOverlap(value, token, {}, false, {}, false)) continue;
    for (size_t i = 0; i < occurrences_.size(); ++i) {
      if (occurrences_[i].token != k) continue;
      // The unchanged text on each side, up to the neighbouring occurrence or the end of the text.
      const size_t at = occurrences_[i].at;
      const size_t end = at + tokens_[k].size();
      const size_t left_from = i == 0 ? 0 : occurrences_[i - 1].at + tokens_[occurrences_[i - 1].token].size();
      const size_t right_to = i + 1 == occurrences_.size() ? text_.size() : occurrences_[i + 1].at;
      if (CanOverlap(value, token, text_.substr(left_from, at - left_from), i == 0, text_.substr(end, right_to - end),
                     i + 1 == occurrences_.size())) {
        return true;
      }
    }
  }
  return false;
}

void TokenMerge::GoSequential() {
  std::u16string text = Text();
  sequential_ = std::move(text);
  occurrences_.clear();
}

std::u16string TokenMerge::Text() const {
  if (sequential_) return *sequential_;
  size_t size = text_.size();
  for (const Occurrence& o : occurrences_) {
    if (values_[o.token]) size = size - tokens_[o.token].size() + values_[o.token]->size();
  }
  std::u16string out;
  out.reserve(size);
  size_t from = 0;
  for (const Occurrence& o : occurrences_) {
    const std::u16string& token = tokens_[o.token];
    out.append(text_.substr(from, o.at - from));
    out.append(values_[o.token] ? *values_[o.token] : token);
    from = o.at + token.size();
  }
  out.append(text_.substr(from));
  return out;
}

}  // namespace tarnbeck::messaging
