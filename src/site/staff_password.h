// The staff password of the site, kept only as a salted hash made by OpenSSL's PBKDF2 (HMAC-SHA-256):
//   pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX
// The hash comes from the setting SitePasswordHash (TARNBECK_SITE_PASSWORD_HASH or tarnbeck.conf);
// `tarnbeck serve --hash-password` makes one from a password read from standard input.
#ifndef TARNBECK_SITE_STAFF_PASSWORD_H_
#define TARNBECK_SITE_STAFF_PASSWORD_H_

#include <optional>
#include <string>
#include <string_view>

namespace tarnbeck::site {

inline constexpr int kPasswordIterations = 600000;

// A new hash line of `password` with a fresh random salt.
std::string HashStaffPassword(std::string_view password, int iterations = kPasswordIterations);

// A parsed hash line. Parse gives nothing for a line that is not one.
class StaffPassword {
 public:
  static std::optional<StaffPassword> Parse(std::string_view line);
  // True when `password` is the one hashed (compared in constant time).
  bool Verify(std::string_view password) const;
  // The hash line again, as Parse took it.
  std::string Line() const;

 private:
  int iterations_ = 0;
  std::string salt_;
  std::string hash_;
};

// `count` random bytes from OpenSSL as lower-case hexadecimal. Throws std::runtime_error when the
// generator fails.
std::string RandomHex(size_t count);

}  // namespace tarnbeck::site

#endif  // TARNBECK_SITE_STAFF_PASSWORD_H_
