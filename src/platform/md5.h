// The MD5 message digest (RFC 1321) over bytes, or over UTF-16 text taken one byte per code unit (the
// low 8 bits of each unit: no code-page conversion, no UTF-8).
//
// Thread rules: a Md5 object is used by one thread at a time; the free functions keep no state.
#ifndef TARNBECK_PLATFORM_MD5_H_
#define TARNBECK_PLATFORM_MD5_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnbeck::platform {

using Md5Digest = std::array<uint8_t, 16>;

// An incremental digest: feed pieces with Update/UpdateLowBytes in any mix, then Final once.
class Md5 {
 public:
  Md5();

  void Update(const void* data, size_t size);
  // Appends the low byte of every code unit of `text`.
  void UpdateLowBytes(std::u16string_view text);

  // The digest of everything fed. REQUIRES: called once; the object is spent afterwards.
  Md5Digest Final();

 private:
  // Takes `units` as bytes (low byte of each); `Unit` is uint8_t or char16_t.
  template <typename Unit>
  void Feed(const Unit* units, size_t count);

  std::array<uint32_t, 4> state_;
  uint64_t length_ = 0;  // bytes fed so far
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
};

// The digest of `size` bytes at `data`.
Md5Digest Md5Bytes(const void* data, size_t size);

// The digest of the low bytes of the code units of `text`.
Md5Digest Md5LowBytes(std::u16string_view text);

// 32 lower-case hexadecimal digits, the digest's bytes in order.
std::u16string Md5ToHex(const Md5Digest& digest);

// Md5ToHex(Md5LowBytes(text)): the library's digest text of a string.
std::u16string Md5HexOfText(std::u16string_view text);

}  // namespace tarnbeck::platform

#endif  // TARNBECK_PLATFORM_MD5_H_
