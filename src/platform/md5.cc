/*
 * Cuts its input into 64-byte blocks and folds them one after another into a four-word MD5 state.
 * Bytes and UTF-16 text share one path: Feed gathers or slices the blocks, a LoadWords overload
 * chosen by the unit type turns a block into 16 words, and Compress mixes those into the state.
 * Input that does not fill a block waits in the object's buffer for the next call. Final sends the
 * padding down the same path, then writes the state out as bytes, so it has to come after the last
 * update. The free functions run that sequence on a local object.
 */
#include "platform/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnbeck::platform {
namespace {

// Each bit of x selects: where it is 1 the two XORs with z cancel and leave y, where it is 0 the
// mask leaves z.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }  // (x&y)|(~x&z)
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }  // y ^ z waits not for x
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The message word and constant are added first, off the dependency chain through b.
#define TARNBECK_MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + uint32_t{t};                         \
  a += f(b, c, d);                                \
  a = std::rotl(a, s) + b;

// G as a sum of two disjoint masks: the part without b joins the early additions.
#define TARNBECK_MD5_STEP_G(a, b, c, d, x, t, s) \
  a += (x) + uint32_t{t} + (c & ~d);              \
  a += b & d;                                     \
  a = std::rotl(a, s) + b;

// One 64-byte block, already as 16 little-endian words.
void Compress(std::array<uint32_t, 4>& state, const uint32_t* x) {
  // The rounds work on copies because the old state is still needed at the end, where it is added
  // to the result.
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];

  // A step changes only the first register it names, so rotating the argument order replaces
  // moving values between registers. For step i = 0..15 of a round, the word index is i, then (5i
  // + 1) mod 16, (3i + 5) mod 16 and 7i mod 16 in the four rounds; in the second that gives 1, 6,
  // 11, 0.
  TARNBECK_MD5_STEP(F, a, b, c, d, x[0], 0xd76aa478, 7)
  TARNBECK_MD5_STEP(F, d, a, b, c, x[1], 0xe8c7b756, 12)
  TARNBECK_MD5_STEP(F, c, d, a, b, x[2], 0x242070db, 17)
  TARNBECK_MD5_STEP(F, b, c, d, a, x[3], 0xc1bdceee, 22)
  TARNBECK_MD5_STEP(F, a, b, c, d, x[4], 0xf57c0faf, 7)
  TARNBECK_MD5_STEP(F, d, a, b, c, x[5], 0x4787c62a, 12)
  TARNBECK_MD5_STEP(F, c, d, a, b, x[6], 0xa8304613, 17)
  TARNBECK_MD5_STEP(F, b, c, d, a, x[7], 0xfd469501, 22)
  TARNBECK_MD5_STEP(F, a, b, c, d, x[8], 0x698098d8, 7)
  TARNBECK_MD5_STEP(F, d, a, b, c, x[9], 0x8b44f7af, 12)
  TARNBECK_MD5_STEP(F, c, d, a, b, x[10], 0xffff5bb1, 17)
  TARNBECK_MD5_STEP(F, b, c, d, a, x[11], 0x895cd7be, 22)
  TARNBECK_MD5_STEP(F, a, b, c, d, x[12], 0x6b901122, 7)
  TARNBECK_MD5_STEP(F, d, a, b, c, x[13], 0xfd987193, 12)
  TARNBECK_MD5_STEP(F, c, d, a, b, x[14], 0xa679438e, 17)
  TARNBECK_MD5_STEP(F, b, c, d, a, x[15], 0x49b40821, 22)

  TARNBECK_MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
  TARNBECK_MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
  TARNBECK_MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
  TARNBECK_MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
  TARNBECK_MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
  TARNBECK_MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
  TARNBECK_MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
  TARNBECK_MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
  TARNBECK_MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
  TARNBECK_MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
  TARNBECK_MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
  TARNBECK_MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
  TARNBECK_MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
  TARNBECK_MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
  TARNBECK_MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
  TARNBECK_MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

  TARNBECK_MD5_STEP(H, a, b, c, d, x[5], 0xfffa3942, 4)
  TARNBECK_MD5_STEP(H, d, a, b, c, x[8], 0x8771f681, 11)
  TARNBECK_MD5_STEP(H, c, d, a, b, x[11], 0x6d9d6122, 16)
  TARNBECK_MD5_STEP(H, b, c, d, a, x[14], 0xfde5380c, 23)
  TARNBECK_MD5_STEP(H, a, b, c, d, x[1], 0xa4beea44, 4)
  TARNBECK_MD5_STEP(H, d, a, b, c, x[4], 0x4bdecfa9, 11)
  TARNBECK_MD5_STEP(H, c, d, a, b, x[7], 0xf6bb4b60, 16)
  TARNBECK_MD5_STEP(H, b, c, d, a, x[10], 0xbebfbc70, 23)
  TARNBECK_MD5_STEP(H, a, b, c, d, x[13], 0x289b7ec6, 4)
  TARNBECK_MD5_STEP(H, d, a, b, c, x[0], 0xeaa127fa, 11)
  TARNBECK_MD5_STEP(H, c, d, a, b, x[3], 0xd4ef3085, 16)
  TARNBECK_MD5_STEP(H, b, c, d, a, x[6], 0x04881d05, 23)
  TARNBECK_MD5_STEP(H, a, b, c, d, x[9], 0xd9d4d039, 4)
  TARNBECK_MD5_STEP(H, d, a, b, c, x[12], 0xe6db99e5, 11)
  TARNBECK_MD5_STEP(H, c, d, a, b, x[15], 0x1fa27cf8, 16)
  TARNBECK_MD5_STEP(H, b, c, d, a, x[2], 0xc4ac5665, 23)

  TARNBECK_MD5_STEP(I, a, b, c, d, x[0], 0xf4292244, 6)
  TARNBECK_MD5_STEP(I, d, a, b, c, x[7], 0x432aff97, 10)
  TARNBECK_MD5_STEP(I, c, d, a, b, x[14], 0xab9423a7, 15)
  TARNBECK_MD5_STEP(I, b, c, d, a, x[5], 0xfc93a039, 21)
  TARNBECK_MD5_STEP(I, a, b, c, d, x[12], 0x655b59c3, 6)
  TARNBECK_MD5_STEP(I, d, a, b, c, x[3], 0x8f0ccc92, 10)
  TARNBECK_MD5_STEP(I, c, d, a, b, x[10], 0xffeff47d, 15)
  TARNBECK_MD5_STEP(I, b, c, d, a, x[1], 0x85845dd1, 21)
  TARNBECK_MD5_STEP(I, a, b, c, d, x[8], 0x6fa87e4f, 6)
  TARNBECK_MD5_STEP(I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  TARNBECK_MD5_STEP(I, c, d, a, b, x[6], 0xa3014314, 15)
  TARNBECK_MD5_STEP(I, b, c, d, a, x[13], 0x4e0811a1, 21)
  TARNBECK_MD5_STEP(I, a, b, c, d, x[4], 0xf7537e82, 6)
  TARNBECK_MD5_STEP(I, d, a, b, c, x[11], 0xbd3af235, 10)
  TARNBECK_MD5_STEP(I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
  TARNBECK_MD5_STEP(I, b, c, d, a, x[9], 0xeb86d391, 21)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef TARNBECK_MD5_STEP
#undef TARNBECK_MD5_STEP_G

// The 16 message words of 64 bytes, the first byte of each group of four the least significant.
void LoadWords(const uint8_t* bytes, uint32_t* words) {
  // The copy also copes with input at any alignment, which reading through a uint32_t pointer
  // would not.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words, bytes, 64);
  } else {
    for (int i = 0; i < 16; ++i) {
      // Bytes 01 02 03 04 give 0x04030201. Widening to uint32_t comes before the shift, since a
      // byte promoted to int could be shifted into the sign bit.
      words[i] = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 | uint32_t{bytes[4 * i + 2]} << 16 |
                 uint32_t{bytes[4 * i + 3]} << 24;
    }
  }
}

// The 16 message words of 64 code units, one byte (the low one) per unit.
void LoadWords(const char16_t* units, uint32_t* words) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // The pack reads its input as signed 16-bit values: unmasked, 0x0141 would become 0xFF and
    // 0x8041 would become 0, where the low byte 0x41 is wanted.
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    // One pass turns 16 units into 16 bytes, which fill four words.
    for (int i = 0; i < 4; ++i) {
      __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 16 * i));
      __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 16 * i + 8));
      // Masked to 0..255, the saturating pack keeps each unit's low byte exactly.
      __m128i packed = _mm_packus_epi16(_mm_and_si128(first, low_bytes), _mm_and_si128(second, low_bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4 * i), packed);
    }
    return;
  }
#endif
  // The cast to uint8_t drops the high byte, so U+20AC contributes 0xAC, the same result as the
  // vector path.
  for (int i = 0; i < 16; ++i) {
    words[i] = uint32_t{static_cast<uint8_t>(units[4 * i])} | uint32_t{static_cast<uint8_t>(units[4 * i + 1])} << 8 |
               uint32_t{static_cast<uint8_t>(units[4 * i + 2])} << 16 |
               uint32_t{static_cast<uint8_t>(units[4 * i + 3])} << 24;
  }
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

template <typename Unit>
void Md5::Feed(const Unit* units, size_t count) {
  // Counts units, which equals bytes because each unit supplies exactly one.
  length_ += count;
  uint32_t words[16];
  // Tops up a waiting partial block first, to keep the bytes in order. With 60 buffered and 10
  // arriving, 4 complete the block and 6 go on to the code below.
  if (buffered_ > 0) {
    size_t take = std::min(count, buffer_.size() - buffered_);
    for (size_t i = 0; i < take; ++i) {
      buffer_[buffered_ + i] = static_cast<uint8_t>(units[i]);
    }
    buffered_ += take;
    units += take;
    count -= take;
    // The input is used up and the block is still short. Going on would set buffered_ to the
    // remaining count, 0, and lose the waiting bytes.
    if (buffered_ < buffer_.size()) {
      return;
    }
    LoadWords(buffer_.data(), words);
    Compress(state_, words);
    buffered_ = 0;
  }
  // The buffer is empty here, so whole blocks are read straight from the caller's memory.
  for (; count >= 64; units += 64, count -= 64) {
    LoadWords(units, words);
    Compress(state_, words);
  }
  for (size_t i = 0; i < count; ++i) {
    buffer_[i] = static_cast<uint8_t>(units[i]);
  }
  // Below 64 here, so between calls the buffer never holds a full block.
  buffered_ = count;
}

void Md5::Update(const void* data, size_t size) { Feed(static_cast<const uint8_t*>(data), size); }

void Md5::UpdateLowBytes(std::u16string_view text) { Feed(text.data(), text.size()); }

Md5Digest Md5::Final() {
  // RFC 1321 3.1 and 3.2: a 1 bit, zeros to 56 bytes past a block boundary, the bit count (64 bits,
  // least significant byte first).
  const uint64_t bits = length_ * 8;
  // 72 bytes cover the longest case: with 56 bytes buffered, pad is 64 and the length takes 8
  // more.
  uint8_t tail[72] = {0x80};
  // pad counts the 0x80 byte and is at least 1 (55 buffered), so the length never overwrites that
  // byte. With 3 buffered it is 53, and 3 + 53 + 8 = 64; with 60 it is 60, and the total is 128.
  size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) {
    tail[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  // Ends exactly on a block boundary, so no input is left outside state_. Feed also adds the
  // padding to length_, which is why the bit count is taken beforehand.
  Feed(tail, pad + 8);

  Md5Digest digest;
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i) {
      // Least significant byte first, mirroring LoadWords: 0x67452301 would come out as 01 23 45
      // 67.
      digest[4 * w + i] = static_cast<uint8_t>(state_[w] >> (8 * i));
    }
  }
  return digest;
}

Md5Digest Md5Bytes(const void* data, size_t size) {
  Md5 md5;
  md5.Update(data, size);
  return md5.Final();
}

// Texts that differ only in the high bytes of their units get the same digest: U+0141 counts as
// "A" (0x41).
Md5Digest Md5LowBytes(std::u16string_view text) {
  Md5 md5;
  md5.UpdateLowBytes(text);
  return md5.Final();
}

std::u16string Md5ToHex(const Md5Digest& digest) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string hex(32, u'0');
  for (size_t i = 0; i < digest.size(); ++i) {
    // High half first, so 0x0A becomes "0a" and each byte takes exactly two digits.
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::u16string Md5HexOfText(std::u16string_view text) { return Md5ToHex(Md5LowBytes(text)); }

}  // namespace tarnbeck::platform
