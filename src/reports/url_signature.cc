/*
 * Reads the signing settings, appends an expiry time and a keyed signature to a URL, and compares
 * signatures. SignUrl puts the expiry on first and signs the result through HmacSha256Hex. The
 * caller supplies the key and the expiry time, for which UnixNow and RenderUrlLifetime give the
 * parts.
 */
#include "reports/url_signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <string>

#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/settings.h"
#include "tarnbeck/text.h"

namespace tarnbeck::reports {

namespace {
constexpr int64_t kDefaultLifetime = 3600;
constexpr int64_t kLongestLifetime = 31536000;  // a year
}  // namespace

std::optional<std::u16string> RenderUrlSigningKey() {
  std::optional<std::u16string> key = GetSetting("RenderUrlSigningKey");
  if (!key || key->empty()) {
    return std::nullopt;
  }
  return key;
}

int64_t RenderUrlLifetime() {
  std::optional<std::u16string> text = GetSetting("RenderUrlLifetime");
  if (!text) {
    return kDefaultLifetime;
  }
  double seconds = 0;
  // The cast drops any fraction, so 90.5 becomes 90 and fails the comparison; 0 fails the lower
  // bound.
  if (!ParseNumber(*text, seconds) || seconds != static_cast<double>(static_cast<int64_t>(seconds)) || seconds < 1 ||
      seconds > static_cast<double>(kLongestLifetime)) {
    Raise(err::kInvalidArgument, u"the setting RenderUrlLifetime must be a whole number of seconds from 1 to 31536000");
  }
  return static_cast<int64_t>(seconds);
}

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::u16string HmacSha256Hex(std::u16string_view key, std::u16string_view text) {
  std::string key_bytes = ToUtf8(key);
  std::string text_bytes = ToUtf8(text);
  // Sized for the largest digest OpenSSL has; HMAC reports in size how many bytes it filled, and
  // only those are turned into digits.
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key_bytes.data(), static_cast<int>(key_bytes.size()),
           reinterpret_cast<const unsigned char*>(text_bytes.data()), text_bytes.size(), mac.data(),
           &size) == nullptr) {
    Raise(err::kInternal, u"HMAC-SHA256 failed");
  }
  OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xA7 gives "a7".
    hex += kHex[mac[i] >> 4];
    hex += kHex[mac[i] & 0x0F];
  }
  return hex;
}

std::u16string SignUrl(std::u16string_view url, std::u16string_view key, int64_t expires) {
  std::u16string signed_url(url);
  // Appended before signing, so a changed expiry time no longer matches the signature. The leading
  // "&" means the URL must already have its query part.
  signed_url += u"&Expires=" + FromUtf8(std::to_string(expires));
  std::u16string signature = HmacSha256Hex(key, signed_url);
  signed_url += u"&Signature=" + signature;
  return signed_url;
}

bool SameSignature(std::u16string_view a, std::u16string_view b) {
  // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both;
  // 64 characters are 128 bytes here.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace tarnbeck::reports
