// Fuzz entry point for the card check, which reads a card number, type code and expiry texts as a page
// posts them.
// Input: UTF-8 pieces split by the byte 0x01: card number, type code, expiry month, expiry year.
// Checks: no crash; the answer is "True" or failed tests' messages joined by ";"; a refusal is an
// Error numbered 13 or 6; no error text holds the card number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tarnbeck/cccheck.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool KnownMessages(const std::u16string& answer) {
  static const std::u16string_view kMessages[] = {u"Wrong card type", u"Wrong length", u"Wrong checksum",
                                                  u"Unknown cardtype", u"Invalid expiry date"};
  size_t start = 0;
  size_t next_allowed = 0;  // the messages come in their order, each once
  for (;;) {
    const size_t end = answer.find(u';', start);
    const std::u16string_view piece = std::u16string_view(answer).substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    size_t k = next_allowed;
    while (k < std::size(kMessages) && kMessages[k] != piece) ++k;
    if (k == std::size(kMessages)) return false;
    next_allowed = k + 1;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> pieces;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; pieces.size() < 4;) {
    const size_t end = bytes.find('\x01', start);
    pieces.push_back(tarnbeck::FromUtf8(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  pieces.resize(4);
  const std::u16string& number = pieces[0];

  tarnbeck::cccheck check;
  try {
    const std::u16string answer = check.fCheckCC(number, pieces[1], pieces[2], pieces[3]);
    Check(answer == u"True" || KnownMessages(answer));
  } catch (const tarnbeck::Error& error) {
    Check(error.number() == tarnbeck::err::kTypeMismatch || error.number() == tarnbeck::err::kOverflow);
    // The number, when it could be told apart from the expiry texts the message may quote.
    if (number.size() >= 6 && pieces[2].find(number) == std::u16string::npos &&
        pieces[3].find(number) == std::u16string::npos) {
      Check(error.description().find(number) == std::u16string::npos);
      Check(error.source().find(number) == std::u16string::npos);
    }
  }
  return 0;
}
