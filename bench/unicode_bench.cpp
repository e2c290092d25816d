// UTF-8 <-> UTF-16 conversion against iconv and ICU, on ASCII and CJK text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "zek/util/unicode.h"

#ifdef ZEK_BENCH_HAVE_ICU
#include <unicode/ustring.h>
#endif

namespace {

std::string text(bool cjk, std::size_t n) {
  std::string s;
  char const* piece =
      cjk ? "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE6\x96\x87\xE6\x9C\xAC"
          : "The quick brown fox jumps over the lazy dog. ";
  while (s.size() < n) s += piece;
  return s;
}

std::vector<unsigned short> units(std::string const& u8) {
  // One unit per input byte is enough: a 1 to 3-byte sequence becomes one unit, a 4-byte one two.
  std::vector<unsigned short> out(u8.size());
  unsigned char const* s = reinterpret_cast<unsigned char const*>(u8.data());
  unsigned short* t = out.data();
  zek::convertUTF8ToUTFWstring(s, s + u8.size(), t, out.data() + out.size(), zek::strictConversion);
  // The converter has moved t past the last unit written, so the distance from the start is the
  // real length.
  out.resize(static_cast<std::size_t>(t - out.data()));
  return out;
}

// Arguments: 0 ASCII, 1 CJK.
void BM_Utf8To16_zek(benchmark::State& st) {
  std::string in = text(st.range(0) != 0, 64 * 1024);
  std::vector<unsigned short> out(in.size());
  for (auto _ : st) {
    unsigned char const* s = reinterpret_cast<unsigned char const*>(in.data());
    unsigned short* t = out.data();
    benchmark::DoNotOptimize(zek::convertUTF8ToUTFWstring(
        s, s + in.size(), t, out.data() + out.size(), zek::strictConversion));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_Utf8To16_iconv(benchmark::State& st) {
  std::string in = text(st.range(0) != 0, 64 * 1024);
  std::vector<char> out(in.size() * 2);
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : st) {
    char* s = const_cast<char*>(in.data());
    char* d = out.data();
    std::size_t sl = in.size(), dl = out.size();
    benchmark::DoNotOptimize(iconv(cd, &s, &sl, &d, &dl));
  }
  iconv_close(cd);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_Utf16To8_zek(benchmark::State& st) {
  std::string u8 = text(st.range(0) != 0, 64 * 1024);
  std::vector<unsigned short> in = units(u8);
  std::vector<unsigned char> out(in.size() * 3);
  for (auto _ : st) {
    unsigned short const* s = in.data();
    unsigned char* t = out.data();
    benchmark::DoNotOptimize(zek::convertUTFWstringToUTF8(
        s, s + in.size(), t, out.data() + out.size(), zek::strictConversion));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(u8.size()));
}
void BM_Utf16To8_iconv(benchmark::State& st) {
  std::string u8 = text(st.range(0) != 0, 64 * 1024);
  std::vector<unsigned short> in = units(u8);
  std::vector<char> out(in.size() * 3);
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  for (auto _ : st) {
    char* s = reinterpret_cast<char*>(in.data());
    char* d = out.data();
    std::size_t sl = in.size() * 2, dl = out.size();
    benchmark::DoNotOptimize(iconv(cd, &s, &sl, &d, &dl));
  }
  iconv_close(cd);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(u8.size()));
}
BENCHMARK(BM_Utf8To16_zek)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf8To16_iconv)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf16To8_zek)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf16To8_iconv)->Arg(0)->Arg(1);

#ifdef ZEK_BENCH_HAVE_ICU
void BM_Utf8To16_icu(benchmark::State& st) {
  std::string in = text(st.range(0) != 0, 64 * 1024);
  std::vector<UChar> out(in.size());
  for (auto _ : st) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(out.data(), int32_t(out.size()), &len, in.data(), int32_t(in.size()), &err);
    benchmark::DoNotOptimize(len);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_Utf16To8_icu(benchmark::State& st) {
  std::string u8 = text(st.range(0) != 0, 64 * 1024);
  std::vector<unsigned short> in16 = units(u8);
  std::vector<UChar> in(in16.begin(), in16.end());
  std::vector<char> out(in.size() * 3);
  for (auto _ : st) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &len, in.data(), int32_t(in.size()), &err);
    benchmark::DoNotOptimize(len);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(u8.size()));
}
BENCHMARK(BM_Utf8To16_icu)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf16To8_icu)->Arg(0)->Arg(1);
#endif

}  // namespace

BENCHMARK_MAIN();
