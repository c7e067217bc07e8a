// The digest against libcrypto's MD5 of the same bytes in the same run, and the cost per call of the
// two ciphers over growing texts (linear: the time per character stays flat).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "tarnbeck/cmd5.h"
#include "tarnbeck/decrypt.h"
#include "tarnbeck/encoder.h"

namespace tarnbeck {
namespace {

constexpr size_t kMiB = 1 << 20;

// `size` code units of printable ASCII, the kind of text both ciphers take back.
std::u16string PrintableText(size_t size) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> printable(32, 126);
  std::u16string text(size, u' ');
  for (char16_t& c : text) c = static_cast<char16_t>(printable(random));
  return text;
}

// cMD5.md5 of 1 MiB code units, each a byte of the digested message: the low-byte step included.
void BM_Md5_Text1MiB(benchmark::State& state) {
  const std::u16string text = PrintableText(kMiB);
  cMD5 md5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(md5.md5(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_Md5_Text1MiB);

// libcrypto's MD5 of the same message as 1 MiB bytes.
void BM_Md5_Libcrypto1MiB(benchmark::State& state) {
  const std::u16string text = PrintableText(kMiB);
  const std::string bytes(text.begin(), text.end());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_Md5_Libcrypto1MiB);

// A short text, as the render URL digests values: the fixed cost of a call.
void BM_Md5_Text40(benchmark::State& state) {
  const std::u16string text = PrintableText(40);
  cMD5 md5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(md5.md5(text));
  }
}
BENCHMARK(BM_Md5_Text40);

// Sizes in characters, 4x apart. fEncrypt takes at most 16383 characters (its hexadecimal text is
// bounded at 32767), the string cipher at most 32767: 64 Ki characters are refused with error 6.
void EncoderSizes(benchmark::internal::Benchmark* bench) {
  for (int64_t n : {256, 1024, 4096, 16383}) bench->Arg(n);
  bench->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

void CipherSizes(benchmark::internal::Benchmark* bench) {
  for (int64_t n : {256, 1024, 4096, 16384, 32767}) bench->Arg(n);
  bench->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

void BM_Encoder_fEncrypt(benchmark::State& state) {
  const std::u16string text = PrintableText(static_cast<size_t>(state.range(0)));
  Encoder encoder;
  for (auto _ : state) {
    std::u16string key = u"MembershipKey";
    benchmark::DoNotOptimize(encoder.fEncrypt(text, key));
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encoder_fEncrypt)->Apply(EncoderSizes);

void BM_Encoder_fDecrypt(benchmark::State& state) {
  const std::u16string text = PrintableText(static_cast<size_t>(state.range(0)));
  Encoder encoder;
  std::u16string key = u"MembershipKey";
  const std::u16string cipher = encoder.fEncrypt(text, key);
  for (auto _ : state) {
    key = u"MembershipKey";
    benchmark::DoNotOptimize(encoder.fDecrypt(cipher, key));
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encoder_fDecrypt)->Apply(EncoderSizes);

void BM_decrypt_fEncryptString(benchmark::State& state) {
  const std::u16string text = PrintableText(static_cast<size_t>(state.range(0)));
  decrypt cipher;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher.fEncryptString(text));
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_decrypt_fEncryptString)->Apply(CipherSizes);

void BM_decrypt_fDecryptString(benchmark::State& state) {
  decrypt cipher;
  const std::u16string enciphered = cipher.fEncryptString(PrintableText(static_cast<size_t>(state.range(0)))).string();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cipher.fDecryptString(enciphered));
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_decrypt_fDecryptString)->Apply(CipherSizes);

}  // namespace
}  // namespace tarnbeck

BENCHMARK_MAIN();
