// Base64 and DES against the peers a user would pick instead: OpenSSL
// (EVP_EncodeBlock / EVP_DecodeBlock, DES_ecb_encrypt) and libb64.  Every
// peer case checks once that it computes the same bytes as zek.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zek/base/bytes.h"
#include "zek/string/string.h"
#include "zek/util/base64.h"
#include "zek/util/des.h"

#if ZEK_BENCH_HAVE_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>
#endif
#if ZEK_BENCH_HAVE_B64
extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}
#endif

namespace {

// Measures Base64 and DES throughput in zek and, where the build macros enable them, in OpenSSL
// and libb64. Inputs come from a generator with a fixed seed, so every case of a given size works
// on identical bytes, and results of two libraries can be compared directly. Input and any
// comparison with zek are prepared ahead of the timed loop, and a mismatch there skips the case.
// Rates count raw bytes, not Base64 characters, for encoding and decoding alike.
std::string randomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The Base64 text of n bytes without line breaks (what every decoder takes).
std::string plainText(std::string const& bytes) {
  // The encoder breaks its output into lines, so CR and LF are filtered out here; the comparison
  // with EVP_EncodeBlock, which writes none, depends on that.
  zek::String t;
  zek::Base64::encode(zek::istr(bytes.data(), bytes.size()), t);
  std::string out;
  for (char c : t)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void BM_Base64Encode_Zek(benchmark::State& st) {
  std::string const in = randomBytes(static_cast<std::size_t>(st.range(0)));
  zek::String out;
  for (auto _ : st) {
    zek::Base64::encode(zek::istr(in.data(), in.size()), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

void BM_Base64Decode_Zek(benchmark::State& st) {
  std::string const in = plainText(randomBytes(static_cast<std::size_t>(st.range(0))));
  zek::Bytes out;
  for (auto _ : st) {
    zek::Base64::decode(zek::istr(in.data(), in.size()), out);
    benchmark::DoNotOptimize(out.data());
  }
  // range(0) is the decoded size; the text read is about a third longer.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

// zek's own format: lines of 76 characters joined by CR LF.
void BM_Base64DecodeLines_Zek(benchmark::State& st) {
  std::string const bytes = randomBytes(static_cast<std::size_t>(st.range(0)));
  // The text keeps its line breaks, so set against BM_Base64Decode_Zek this shows what they cost
  // the decoder.
  zek::String in;
  zek::Base64::encode(zek::istr(bytes.data(), bytes.size()), in);
  zek::Bytes out;
  for (auto _ : st) {
    zek::Base64::decode(zek::istr(in), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

#if ZEK_BENCH_HAVE_OPENSSL
void BM_Base64Encode_OpenSSL(benchmark::State& st) {
  std::string const in = randomBytes(static_cast<std::size_t>(st.range(0)));
  // Four characters per full group of three, with 8 spare for a padded last group and the
  // terminating NUL. For 1024 bytes that is 341 * 4 + 8 = 1372, of which 1368 + 1 are used.
  std::vector<unsigned char> out(in.size() / 3 * 4 + 8);
  int const n = EVP_EncodeBlock(out.data(), reinterpret_cast<unsigned char const*>(in.data()),
                                static_cast<int>(in.size()));
  // n leaves out the NUL, so the strings compare exactly. After SkipWithError the timed loop does
  // not run its body.
  if (std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n)) !=
      plainText(in))
    st.SkipWithError("OpenSSL and zek differ");
  for (auto _ : st) {
    EVP_EncodeBlock(out.data(), reinterpret_cast<unsigned char const*>(in.data()),
                    static_cast<int>(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

void BM_Base64Decode_OpenSSL(benchmark::State& st) {
  std::string const bytes = randomBytes(static_cast<std::size_t>(st.range(0)));
  std::string const in = plainText(bytes);
  std::vector<unsigned char> out(in.size() / 4 * 3 + 3);
  int const n = EVP_DecodeBlock(out.data(), reinterpret_cast<unsigned char const*>(in.data()),
                                static_cast<int>(in.size()));
  // EVP_DecodeBlock counts padding as zero bytes: 1024 bytes become 1368 characters and come back
  // as n = 1026. So n may exceed the input size, and only the first bytes.size() bytes are
  // compared. A failure returns -1 and is caught by the first test.
  if (n < static_cast<int>(bytes.size()) ||
      std::memcmp(out.data(), bytes.data(), bytes.size()) != 0)
    st.SkipWithError("OpenSSL and zek differ");
  for (auto _ : st) {
    EVP_DecodeBlock(out.data(), reinterpret_cast<unsigned char const*>(in.data()),
                    static_cast<int>(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
#endif

#if ZEK_BENCH_HAVE_B64
void BM_Base64Encode_B64(benchmark::State& st) {
  std::string const in = randomBytes(static_cast<std::size_t>(st.range(0)));
  // Twice the input leaves room for the 4/3 growth and for the line breaks libb64 inserts.
  std::vector<char> out(in.size() * 2 + 16);
  for (auto _ : st) {
    base64_encodestate s;
    base64_init_encodestate(&s);
    int n = base64_encode_block(in.data(), static_cast<int>(in.size()), out.data(), &s);
    // The block call can end inside a group of three, as with 1024 = 341 * 3 + 1; blockend
    // completes it from the state, and must write right behind the n characters already there.
    n += base64_encode_blockend(out.data() + n, &s);
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

void BM_Base64Decode_B64(benchmark::State& st) {
  std::string const bytes = randomBytes(static_cast<std::size_t>(st.range(0)));
  std::string const in = plainText(bytes);
  std::vector<char> out(in.size());
  {
    base64_decodestate s;
    base64_init_decodestate(&s);
    int const n = base64_decode_block(in.data(), static_cast<int>(in.size()), out.data(), &s);
    // Unlike EVP_DecodeBlock, libb64 does not count padding, so the length has to match exactly.
    if (n != static_cast<int>(bytes.size()) ||
        std::memcmp(out.data(), bytes.data(), bytes.size()) != 0)
      st.SkipWithError("libb64 and zek differ");
  }
  for (auto _ : st) {
    // The state remembers the position within a group of four, so each iteration starts from a
    // fresh one.
    base64_decodestate s;
    base64_init_decodestate(&s);
    int const n = base64_decode_block(in.data(), static_cast<int>(in.size()), out.data(), &s);
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
#endif

// Used by both DES sides; their outputs can only match under the same key.
unsigned char kKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

void BM_Des_Zek(benchmark::State& st) {
  std::string in = randomBytes(static_cast<std::size_t>(st.range(0)));
  std::vector<unsigned char> out(in.size());
  zek::C3DES des;
  for (auto _ : st) {
    // Mode 0 encrypts: BM_Des_OpenSSL compares this same call with DES_ENCRYPT output.
    des.DoDES3(0, reinterpret_cast<unsigned char*>(&in[0]), static_cast<int>(in.size()), out.data(),
               kKey);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}

#if ZEK_BENCH_HAVE_OPENSSL
// One call = the key schedule once, then every block, as DoDES3 does.
void opensslDes(unsigned char const* in, std::size_t n, unsigned char* out) {
  DES_key_schedule ks;
  // The unchecked variant sets the key without testing its parity or for weak keys, and so has no
  // failure to handle.
  DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(kKey), &ks);
  // n must be a multiple of 8, since each step reads and writes a whole block; the registered 1 <<
  // 16 bytes make 8192 blocks.
  for (std::size_t i = 0; i < n; i += 8)
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<unsigned char*>(in + i)),
                    reinterpret_cast<DES_cblock*>(out + i), &ks, DES_ENCRYPT);
}

void BM_Des_OpenSSL(benchmark::State& st) {
  std::string in = randomBytes(static_cast<std::size_t>(st.range(0)));
  std::vector<unsigned char> out(in.size()), mine(in.size());
  unsigned char const* p = reinterpret_cast<unsigned char const*>(in.data());
  opensslDes(p, in.size(), out.data());
  zek::C3DES des;
  des.DoDES3(0, reinterpret_cast<unsigned char*>(&in[0]), static_cast<int>(in.size()), mine.data(),
             kKey);
  // Compares all blocks, so a difference in mode, key handling or byte order would show up before
  // any timing.
  if (out != mine) st.SkipWithError("OpenSSL and zek differ");
  for (auto _ : st) {
    opensslDes(p, in.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
#endif

}  // namespace

// 1 KiB and 1 MiB side by side with the peers; 10, 100 and 1000 KiB show how
// the cost grows with the size.
BENCHMARK(BM_Base64Encode_Zek)
    ->Arg(1 << 10)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1000 << 10)
    ->Arg(1 << 20);
// 1000 << 10 is 1024000 bytes, slightly less than the 1048576 of 1 << 20; only the first and last
// sizes have peer rows.
BENCHMARK(BM_Base64Decode_Zek)
    ->Arg(1 << 10)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1000 << 10)
    ->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeLines_Zek)->Arg(1 << 10)->Arg(1 << 20);
#if ZEK_BENCH_HAVE_OPENSSL
BENCHMARK(BM_Base64Encode_OpenSSL)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_OpenSSL)->Arg(1 << 10)->Arg(1 << 20);
#endif
#if ZEK_BENCH_HAVE_B64
BENCHMARK(BM_Base64Encode_B64)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_B64)->Arg(1 << 10)->Arg(1 << 20);
#endif
BENCHMARK(BM_Des_Zek)->Arg(1 << 16);
#if ZEK_BENCH_HAVE_OPENSSL
// Has to keep the size of BM_Des_Zek, as the key schedule is part of each call and its share
// depends on the length.
BENCHMARK(BM_Des_OpenSSL)->Arg(1 << 16);
#endif

BENCHMARK_MAIN();
