/*
 * Takes a render URL apart, recomputes its check sums and signature, and gathers the mismatches as
 * faults in one verdict. CheckRenderUrl cuts off a trailing Expires and Signature, splits the rest
 * of the query into tokens and hands them to a Checker, which walks them once from left to right
 * with a shared cursor. A wrong sum is recorded and the walk goes on; a break in the structure
 * ends it, as later tokens can no longer be assigned to a parameter. The signature is judged after
 * the walk, even when that ended early.
 */
#include "tarnbeck/render_url_check.h"

#include <string>
#include <utility>

#include "platform/decimal.h"
#include "reports/url_signature.h"
#include "reports/url_value.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/date.h"
#include "tarnbeck/text.h"

namespace tarnbeck {

namespace {

struct Token {
  std::u16string name;
  std::u16string raw;  // the value as sent, still encoded
  // Tells "A=" (a pair with an empty value) from a bare "A"; a token with neither name nor "="
  // marks a [/NULL] entry.
  bool has_equals = false;
};

// Empty pieces are kept because they carry meaning: "A=1&PCheckSum1=x&&PCheckSum2=y" gives four
// tokens, the third one empty. A piece is cut at its first "=", so later ones stay in the value.
std::vector<Token> SplitQuery(std::u16string_view query) {
  std::vector<Token> tokens;
  size_t start = 0;
  while (true) {
    size_t end = query.find(u'&', start);
    std::u16string_view piece = query.substr(start, end == std::u16string_view::npos ? query.npos : end - start);
    Token token;
    size_t equals = piece.find(u'=');
    token.has_equals = equals != std::u16string_view::npos;
    token.name = std::u16string(piece.substr(0, equals));
    if (token.has_equals) {
      token.raw = std::u16string(piece.substr(equals + 1));
    }
    tokens.push_back(std::move(token));
    if (end == std::u16string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return tokens;
}

// Holds `key` as a view and `verdict` by reference, so both must outlive the checker.
class Checker {
 public:
  Checker(std::vector<Token> tokens, std::u16string_view key, RenderUrlVerdict& verdict)
      : tokens_(std::move(tokens)), key_(key), verdict_(verdict) {}

  // Walks the entries up to ParamCount; false when the URL is malformed (a fault says where).
  bool Entries() {
    int32_t position = 1;
    // No parameters: "?&ParamCount=0".
    if (tokens_.size() >= 2 && !tokens_[0].has_equals && tokens_[0].name.empty() && tokens_[1].has_equals &&
        tokens_[1].name == u"ParamCount") {
      ++at_;
    }
    while (at_ < tokens_.size() && !(tokens_[at_].has_equals && tokens_[at_].name == u"ParamCount")) {
      // A successful Entry takes at least two tokens, so the loop ends.
      if (!Entry(position)) {
        return false;
      }
      ++position;
    }
    if (at_ >= tokens_.size()) {
      return Malformed(u"the URL has no ParamCount");
    }
    // Set once ParamCount is reached; a malformed URL leaves the field as it was.
    verdict_.parameter_count = position - 1;
    const Token& count = tokens_[at_++];
    // Compared as text, so "02" does not pass for 2.
    if (count.raw != Decimal(position - 1)) {
      Fault(0, u"", u"ParamCount is " + count.raw + u" but the URL carries " + Decimal(position - 1) + u" parameters");
    }
    return true;
  }

  size_t rest() const { return tokens_.size() - at_; }

  bool Malformed(std::u16string what) {
    Fault(0, u"", u"malformed: " + std::move(what));
    return false;
  }

 private:
  // Takes one parameter's tokens: the value pair, its check sum, then an optional date part and an
  // optional repeat of the sum.
  bool Entry(int32_t position) {
    std::u16string sum_name = u"PCheckSum" + Decimal(position);
    const Token& first = tokens_[at_];
    if (!first.has_equals && first.name.empty()) {
      // The "[/NULL]" marker: no value pair, the check sum of the empty value.
      ++at_;
      if (!Next(sum_name)) {
        return Malformed(u"parameter " + Decimal(position) + u" has no " + sum_name);
      }
      if (tokens_[at_ - 1].raw != reports::CheckSum(u"", key_)) {
        Fault(position, u"", sum_name + u" of the [/NULL] entry does not match");
      }
      return true;
    }
    if (!first.has_equals) {
      return Malformed(u"\"" + first.name + u"\" is no name=value pair");
    }
    std::u16string pass = first.name;
    // The sum is computed over the decoded value, so decoding has to come first.
    std::optional<std::u16string> value = reports::UrlDecodeValue(first.raw);
    if (!value) {
      return Malformed(u"the value of " + pass + u" is not URL-encoded");
    }
    ++at_;
    if (!Next(sum_name)) {
      return Malformed(u"parameter " + Decimal(position) + u" (" + pass + u") has no " + sum_name);
    }
    // Kept for the comparison with the repeat, because a date part moves the cursor on in between.
    std::u16string sum = tokens_[at_ - 1].raw;
    if (sum != reports::CheckSum(*value, key_)) {
      Fault(position, pass, sum_name + u" does not match the value of " + pass);
    }
    // A date part starts "{pass}D=..&PCheckSum{i}D=..", which a next parameter named "{pass}D" does not.
    if (at_ + 1 < tokens_.size() && tokens_[at_].name == pass + u"D" && tokens_[at_ + 1].name == sum_name + u"D") {
      if (!DatePart(position, pass, *value)) {
        return false;
      }
    }
    // The repeat may be absent, since ReportRenderURL leaves it out for overridden values. It is
    // compared with the first sum as sent, so a wrong sum sent twice gives one fault.
    if (Next(sum_name) && tokens_[at_ - 1].raw != sum) {
      Fault(position, pass, u"the repeated " + sum_name + u" differs from the first");
    }
    return true;
  }

  bool DatePart(int32_t position, const std::u16string& pass, const std::u16string& value) {
    std::u16string sum_name = u"PCheckSum" + Decimal(position);
    int parts[3] = {0, 0, 0};
    const char16_t letters[] = {u'D', u'M', u'Y'};
    for (int k = 0; k < 3; ++k) {
      std::u16string letter(1, letters[k]);
      if (!Next(pass + letter) || !Next(sum_name + letter)) {
        return Malformed(u"the date part of " + pass + u" is incomplete");
      }
      // The two Next calls have just taken the value and its sum, which now lie two and one behind
      // the cursor.
      const std::u16string& text = tokens_[at_ - 2].raw;
      if (tokens_[at_ - 1].raw != reports::CheckSum(text, key_)) {
        Fault(position, pass, sum_name + letter + u" does not match " + pass + letter);
      }
      double number = 0;
      // Text that is no number becomes -1, which matches no day, month or year of a real date.
      parts[k] = ParseNumber(text, number) ? static_cast<int>(number) : -1;
    }
    if (!Next(u"PCheckSumDateCheck" + Decimal(position)) || tokens_[at_ - 1].raw != u"Y") {
      return Malformed(u"the date part of " + pass + u" has no PCheckSumDateCheck" + Decimal(position) + u"=Y");
    }
    Date date;
    if (!ParseDate(value, date)) {
      Fault(position, pass, u"the value of " + pass + u" is no date but has a date part");
    } else {
      // The parts' own sums show only that each text fits the key; this ties them to the
      // parameter's value.
      DateParts split = SplitDate(date);
      if (split.day != parts[0] || split.month != parts[1] || split.year != parts[2]) {
        Fault(position, pass, u"the day, month and year of " + pass + u" do not match its value");
      }
    }
    return true;
  }

  // Takes the next token when it is the pair `name`.
  bool Next(const std::u16string& name) {
    // On a mismatch the cursor stays put, so a caller can probe for an optional pair; after a
    // match the pair is at `at_ - 1`.
    if (at_ < tokens_.size() && tokens_[at_].has_equals && tokens_[at_].name == name) {
      ++at_;
      return true;
    }
    return false;
  }

  void Fault(int32_t position, std::u16string pass, std::u16string description) {
    verdict_.faults.push_back(RenderUrlFault{position, std::move(pass), std::move(description)});
  }

  std::vector<Token> tokens_;
  std::u16string_view key_;
  RenderUrlVerdict& verdict_;
  size_t at_ = 0;
};

}  // namespace

RenderUrlVerdict CheckRenderUrl(std::u16string_view url, std::u16string_view hash_key,
                                const RenderUrlCheckOptions& options) {
  RenderUrlVerdict verdict;
  // A key in the options takes precedence over the configured one. If it is present but empty, it
  // is dropped below and the check runs without a key.
  std::optional<std::u16string> signing_key =
      options.signing_key ? options.signing_key : reports::RenderUrlSigningKey();
  if (signing_key && signing_key->empty()) {
    signing_key.reset();
  }
  size_t question = url.find(u'?');
  if (question == std::u16string_view::npos) {
    verdict.faults.push_back(RenderUrlFault{0, u"", u"malformed: the URL has no \"?\""});
    return verdict;
  }
  // A signature, when there is one, is the last pair and covers everything before it.
  std::u16string_view unsigned_part = url;
  std::u16string_view expires;
  std::u16string_view signature;
  size_t signature_at = url.rfind(u"&Signature=");
  if (signature_at != std::u16string_view::npos && signature_at > question) {
    // Both pairs must be found after the "?"; a Signature without Expires stays in the query and
    // is reported as following ParamCount.
    size_t expires_at = url.rfind(u"&Expires=", signature_at);
    if (expires_at != std::u16string_view::npos && expires_at > question) {
      verdict.is_signed = true;
      unsigned_part = url.substr(0, expires_at);
      // 9 and 11 are the lengths of "&Expires=" and "&Signature=".
      expires = url.substr(expires_at + 9, signature_at - expires_at - 9);
      signature = url.substr(signature_at + 11);
    }
  }
  Checker checker(SplitQuery(unsigned_part.substr(question + 1)), hash_key, verdict);
  // Leftover tokens count only after a complete walk; a malformed query has already recorded its
  // fault.
  if (checker.Entries() && checker.rest() != 0) {
    checker.Malformed(u"pairs follow ParamCount");
  }
  if (verdict.is_signed) {
    double expiry = 0;
    if (!signing_key) {
      verdict.faults.push_back(RenderUrlFault{0, u"", u"the URL is signed, but no signing key was given to check it"});
    } else if (!reports::SameSignature(signature, reports::HmacSha256Hex(*signing_key, url.substr(0, signature_at)))) {
      verdict.faults.push_back(RenderUrlFault{0, u"", u"the signature does not match the URL"});
    } else if (!ParseNumber(expires, expiry) ||
               expiry < static_cast<double>(options.now ? *options.now : reports::UnixNow())) {
      // Reached only when the signature matches, and it covers Expires too. An expiry equal to the
      // current time still passes; one that is no number counts as expired.
      verdict.faults.push_back(RenderUrlFault{0, u"", u"the URL expired"});
    }
  } else if (signing_key) {
    verdict.faults.push_back(RenderUrlFault{0, u"", u"the URL carries no signature"});
  }
  verdict.valid = verdict.faults.empty();
  return verdict;
}

}  // namespace tarnbeck
