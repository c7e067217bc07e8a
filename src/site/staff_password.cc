/*
 * Makes, reads and checks the salted hash lines that stand in for staff passwords.
 * HashStaffPassword draws a salt, runs Derive and writes scheme, iterations, salt and hash joined
 * by '$'; Parse takes such a line apart again, and Verify repeats Derive with the parsed salt and
 * iterations and compares the results. Salt and hash are raw bytes in memory and hexadecimal only
 * in the line. Nothing is shared between calls.
 */
#include "site/staff_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace tarnbeck::site {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// Bounds that keep a hand-edited line from making a check take minutes or nothing.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

std::string Hex(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text.size() % 2 != 0 || text.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    // Each pair of digits must be used up whole: "4g" parses as 4 but stops one character early
    // and is refused, while "3C" and "3c" both give 60.
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
    out += static_cast<char>(value);
  }
  return out;
}

std::string Derive(std::string_view password, const std::string& salt, int iterations) {
  unsigned char out[kHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), sizeof out, out) != 1) {
    throw std::runtime_error("the password hash could not be computed");
  }
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace

std::string RandomHex(size_t count) {
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random number generator failed");
  }
  return Hex(bytes.data(), count);
}

// `iterations` should lie within kMinIterations and kMaxIterations: it is not checked here, and
// Parse refuses a line outside them.
std::string HashStaffPassword(std::string_view password, int iterations) {
  // The dereference holds because RandomHex gives 32 valid digits for 16 bytes.
  std::string salt = *Unhex(RandomHex(kSaltBytes));
  std::string hash = Derive(password, salt, iterations);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         Hex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
         Hex(reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
}

std::optional<StaffPassword> StaffPassword::Parse(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Each '$' closes a part and the rest of the line is the last one, so a '$' too many makes five
  // parts and the line is refused.
  for (size_t at; (at = line.find('$', start)) != std::string_view::npos; start = at + 1) {
    parts.push_back(line.substr(start, at - start));
  }
  parts.push_back(line.substr(start));
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  StaffPassword out;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), out.iterations_);
  // A count with anything after its digits, such as "600000x", is refused, as is 999; 1000 is the
  // least taken.
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || out.iterations_ < kMinIterations ||
      out.iterations_ > kMaxIterations) {
    return std::nullopt;
  }
  auto salt = Unhex(parts[2]);
  auto hash = Unhex(parts[3]);
  // Verify compares kHashBytes bytes without looking at the length, so a shorter hash must not get
  // past this line. The salt may have any length but zero.
  if (!salt || !hash || hash->size() != kHashBytes) return std::nullopt;
  out.salt_ = std::move(*salt);
  out.hash_ = std::move(*hash);
  return out;
}

std::string StaffPassword::Line() const {
  // Written from the parsed values: upper-case hexadecimal comes back in lower case, and trailing
  // blanks are gone.
  return std::string(kScheme) + "$" + std::to_string(iterations_) + "$" +
         Hex(reinterpret_cast<const unsigned char*>(salt_.data()), salt_.size()) + "$" +
         Hex(reinterpret_cast<const unsigned char*>(hash_.data()), hash_.size());
}

bool StaffPassword::Verify(std::string_view password) const {
  std::string derived = Derive(password, salt_, iterations_);
  return CRYPTO_memcmp(derived.data(), hash_.data(), kHashBytes) == 0;
}

}  // namespace tarnbeck::site
