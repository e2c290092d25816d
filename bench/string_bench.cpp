// String primitives and code-page conversions side by side with the C
// library, std::string and direct iconv.  The "allocs" counter is the number
// of heap allocations per iteration (global operator new is counted here).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "zek/string/codepage.h"
#include "zek/string/str_func.h"
#include "zek/string/string.h"

namespace {

// Times one call per iteration on input built before the loop, next to a peer doing the same job
// on equal input, so neighbouring rows can be read against each other. The replaced allocation
// functions below add to this process-wide total, and AllocCounter turns it into a difference
// around the loops of the zek conversions. The iconv rows open their descriptors and size their
// output buffers ahead of the loop, so those costs stay out of the timing.
std::atomic<long> g_allocs{0};

}  // namespace

// Replaces the global operator for the whole program, so allocations made inside the library and
// the standard containers count too. Relaxed order is enough because the total guards no other
// data.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here; asking for one byte keeps a
  // zero-size new from throwing.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Calls malloc itself rather than the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from both operators above comes from malloc, so the delete forms must stay replaced along
// with them and end in free. The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct AllocCounter {
  benchmark::State& st;
  long start;
  explicit AllocCounter(benchmark::State& s) : st(s), start(g_allocs.load()) {}
  ~AllocCounter() {
    st.counters["allocs"] =
        benchmark::Counter(double(g_allocs.load() - start), benchmark::Counter::kAvgIterations);
  }
};

std::string makeText(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "the quick brown fox jumps over the lazy dog ";
  // Cuts the repeated 44-character phrase to exactly n. For 16 that leaves "the quick brown ",
  // ending in a space; for 1024 it is 23 phrases plus "the quick br".
  s.resize(n);
  return s;
}

// Code page 936 text: ideographs with some ASCII.
std::string makeGbk(std::size_t n) {
  // Each repeat is 13 bytes: four two-byte characters, then five ASCII bytes, so a converter keeps
  // switching between the two widths.
  std::string s;
  while (s.size() < n) s += "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 abc ";
  // 64 is four repeats plus 12 bytes and 16384 is 1260 repeats plus 4 bytes; both cuts fall
  // between characters, so no half character ends the input.
  s.resize(n - (n % 2));
  return s;
}

// ---------------------------------------------------------------- StrCmp

void BM_StrCmp_zek(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  b.back() = 'X';
  for (auto _ : st) benchmark::DoNotOptimize(zek::StrCmp(a.c_str(), b.c_str(), zek::npos, false));
}
void BM_StrCmp_strcmp(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  b.back() = 'X';
  for (auto _ : st) benchmark::DoNotOptimize(std::strcmp(a.c_str(), b.c_str()));
}
void BM_StrCmpView_zek(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  b.back() = 'X';
  zek::istr va(a), vb(b);
  for (auto _ : st) benchmark::DoNotOptimize(zek::StrCmp(va, vb, zek::npos, false));
}
void BM_StrCmpView_stdstring(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  b.back() = 'X';
  for (auto _ : st) benchmark::DoNotOptimize(a.compare(b));
}
// The case-insensitive pairs compare the same texts (a lower-case text and
// its upper-case copy, equal under folding); each side checks once that it
// answers what the other does.
int sign(int v) { return (v > 0) - (v < 0); }
bool sameNoCaseAnswer(std::string const& a, std::string const& b) {
  return sign(zek::StrCmp(zek::istr(a), zek::istr(b), zek::npos, true)) ==
             sign(::strncasecmp(a.data(), b.data(), a.size())) &&
         sign(zek::StrCmp(a.c_str(), b.c_str(), zek::npos, true)) ==
             sign(::strcasecmp(a.c_str(), b.c_str()));
}

void BM_StrCmpNoCase_zek(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!sameNoCaseAnswer(a, b)) st.SkipWithError("zek and the C library disagree");
  for (auto _ : st) benchmark::DoNotOptimize(zek::StrCmp(a.c_str(), b.c_str(), zek::npos, true));
}
void BM_StrCmpNoCase_strcasecmp(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!sameNoCaseAnswer(a, b)) st.SkipWithError("zek and the C library disagree");
  for (auto _ : st) benchmark::DoNotOptimize(::strcasecmp(a.c_str(), b.c_str()));
}
void BM_StrCmpViewNoCase_zek(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!sameNoCaseAnswer(a, b)) st.SkipWithError("zek and the C library disagree");
  zek::istr va(a), vb(b);
  for (auto _ : st) benchmark::DoNotOptimize(zek::StrCmp(va, vb, zek::npos, true));
}
void BM_StrCmpViewNoCase_strncasecmp(benchmark::State& st) {
  std::string a = makeText(st.range(0)), b = a;
  for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!sameNoCaseAnswer(a, b)) st.SkipWithError("zek and the C library disagree");
  for (auto _ : st) benchmark::DoNotOptimize(::strncasecmp(a.data(), b.data(), a.size()));
}
BENCHMARK(BM_StrCmp_zek)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmp_strcmp)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpView_zek)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpView_stdstring)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpNoCase_zek)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpNoCase_strcasecmp)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpViewNoCase_zek)->Arg(16)->Arg(1024);
BENCHMARK(BM_StrCmpViewNoCase_strncasecmp)->Arg(16)->Arg(1024);

// ---------------------------------------------------------------- MemCopy / MemCmp

void BM_MemCopy_zek(benchmark::State& st) {
  std::vector<char> src(st.range(0), 'a'), dst(st.range(0));
  for (auto _ : st) {
    zek::MemCopy(dst.data(), src.data(), src.size());
    // Nothing reads dst, so without a barrier the compiler could treat the repeated copies as dead
    // stores.
    benchmark::ClobberMemory();
  }
  // The library divides this total by the elapsed time to show throughput. The product is formed
  // in 64 bits: a million copies of 4096 bytes already exceed a 32-bit int.
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
void BM_MemCopy_memcpy(benchmark::State& st) {
  std::vector<char> src(st.range(0), 'a'), dst(st.range(0));
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
void BM_MemCmp_zek(benchmark::State& st) {
  // Equal contents force a comparison of the full length, with no early exit.
  std::vector<char> a(st.range(0), 'a'), b(st.range(0), 'a');
  for (auto _ : st) benchmark::DoNotOptimize(zek::MemCmp(a.data(), b.data(), a.size()));
}
void BM_MemCmp_memcmp(benchmark::State& st) {
  std::vector<char> a(st.range(0), 'a'), b(st.range(0), 'a');
  for (auto _ : st) benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size()));
}
BENCHMARK(BM_MemCopy_zek)->Arg(64)->Arg(4096);
BENCHMARK(BM_MemCopy_memcpy)->Arg(64)->Arg(4096);
BENCHMARK(BM_MemCmp_zek)->Arg(64)->Arg(4096);
BENCHMARK(BM_MemCmp_memcmp)->Arg(64)->Arg(4096);

// ---------------------------------------------------------------- code page 936

// Direct iconv with descriptors opened once: the floor a caller could reach.
struct Iconv {
  // Naming the byte order keeps iconv from adding a byte order mark, which plain UTF-16 output may
  // carry.
  iconv_t toWide = iconv_open("UTF-16LE", "CP936");
  iconv_t toNarrow = iconv_open("CP936", "UTF-16LE");
  ~Iconv() {
    iconv_close(toWide);
    iconv_close(toNarrow);
  }
  // Returns the number of bytes written. One 13-byte repeat of the GBK text becomes 9 UTF-16
  // units: with cap 28, dl ends at 10 and the result is 18.
  std::size_t run(iconv_t cd, char const* in, std::size_t n, char* out, std::size_t cap) {
    // A call without input puts the descriptor back in its initial state, so nothing left from the
    // previous iteration affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances the pointers and counts it is given, hence the local copies; its signature
    // wants a non-const pointer though it does not write the input.
    char* s = const_cast<char*>(in);
    char* d = out;
    std::size_t sl = n, dl = cap;
    iconv(cd, &s, &sl, &d, &dl);
    return cap - dl;
  }
};

void BM_AnsiToWstring_zek(benchmark::State& st) {
  std::string in = makeGbk(st.range(0));
  zek::wstring out;
  AllocCounter ac(st);
  for (auto _ : st) {
    zek::ansiToWstring(zek::istr(in), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_AnsiToWstring_iconv(benchmark::State& st) {
  std::string in = makeGbk(st.range(0));
  Iconv cv;
  std::vector<char> out(in.size() * 2 + 2);
  for (auto _ : st)
    benchmark::DoNotOptimize(cv.run(cv.toWide, in.data(), in.size(), out.data(), out.size()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_WstringToAnsi_zek(benchmark::State& st) {
  std::string gbk = makeGbk(st.range(0));
  zek::wstring in;
  zek::ansiToWstring(zek::istr(gbk), in);
  zek::String out;
  AllocCounter ac(st);
  for (auto _ : st) {
    zek::wstringToAnsi(zek::iwstr(in), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(gbk.size()));
}
void BM_WstringToAnsi_iconv(benchmark::State& st) {
  std::string gbk = makeGbk(st.range(0));
  zek::wstring in;
  zek::ansiToWstring(zek::istr(gbk), in);
  Iconv cv;
  std::vector<char> out(in.size() * 3 + 1);
  for (auto _ : st)
    benchmark::DoNotOptimize(cv.run(cv.toNarrow, reinterpret_cast<char const*>(in.data()),
                                    in.size() * 2, out.data(), out.size()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(gbk.size()));
}
void BM_Utf8ToAnsi_zek(benchmark::State& st) {
  std::string gbk = makeGbk(st.range(0));
  zek::String utf8;
  zek::ansiToUtf8(zek::istr(gbk), utf8);
  zek::String out;
  AllocCounter ac(st);
  for (auto _ : st) {
    zek::utf8ToAnsi(zek::istr(utf8), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(utf8.size()));
}
void BM_Utf8ToAnsi_iconv(benchmark::State& st) {
  std::string gbk = makeGbk(st.range(0));
  zek::String utf8;
  zek::ansiToUtf8(zek::istr(gbk), utf8);
  iconv_t cd = iconv_open("CP936", "UTF-8");
  std::vector<char> out(utf8.size() + 1);
  for (auto _ : st) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* s = const_cast<char*>(utf8.data());
    char* d = out.data();
    std::size_t sl = utf8.size(), dl = out.size();
    iconv(cd, &s, &sl, &d, &dl);
    benchmark::DoNotOptimize(d);
  }
  iconv_close(cd);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(utf8.size()));
}
void BM_AnsiToUtf8_zek(benchmark::State& st) {
  std::string in = makeGbk(st.range(0));
  zek::String out;
  AllocCounter ac(st);
  for (auto _ : st) {
    zek::ansiToUtf8(zek::istr(in), out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
void BM_AnsiToUtf8_iconv(benchmark::State& st) {
  std::string in = makeGbk(st.range(0));
  iconv_t cd = iconv_open("UTF-8", "CP936");
  std::vector<char> out(in.size() * 3 + 1);
  for (auto _ : st) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* s = const_cast<char*>(in.data());
    char* d = out.data();
    std::size_t sl = in.size(), dl = out.size();
    iconv(cd, &s, &sl, &d, &dl);
    benchmark::DoNotOptimize(d);
  }
  iconv_close(cd);
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_AnsiToWstring_zek)->Arg(64)->Arg(16384);
BENCHMARK(BM_AnsiToWstring_iconv)->Arg(64)->Arg(16384);
BENCHMARK(BM_WstringToAnsi_zek)->Arg(64)->Arg(16384);
BENCHMARK(BM_WstringToAnsi_iconv)->Arg(64)->Arg(16384);
BENCHMARK(BM_Utf8ToAnsi_zek)->Arg(64)->Arg(16384);
BENCHMARK(BM_Utf8ToAnsi_iconv)->Arg(64)->Arg(16384);
BENCHMARK(BM_AnsiToUtf8_zek)->Arg(64)->Arg(16384);
BENCHMARK(BM_AnsiToUtf8_iconv)->Arg(64)->Arg(16384);

}  // namespace

BENCHMARK_MAIN();
