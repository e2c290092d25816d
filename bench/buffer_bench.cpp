// StringBuffer appends of small pieces against std::string, and
// StringSlice::readUntil against std::string_view::find.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "zek/string/string_buffer.h"
#include "zek/string/string_slice.h"

namespace {

// Times zek's StringBuffer and StringSlice against std::string and std::string_view, one benchmark
// per side with the same input and the same loop shape. Input is built before the timed loop, so
// only appending or scanning is measured. Append cases put kPieces pieces in a buffer that is
// either new in each iteration or kept across them; scan cases add up the lengths of the fields
// they split off. DoNotOptimize on each result keeps the compiler from dropping the work.
constexpr int kPieces = 1000;

std::string piece(std::size_t n) { return std::string(n, 'p'); }

// A fresh buffer per iteration: the inline store, then the growth.
void BM_Append_StringBuffer(benchmark::State& st) {
  std::string const p = piece(static_cast<std::size_t>(st.range(0)));
  for (auto _ : st) {
    zek::StringBuffer b;
    for (int i = 0; i < kPieces; ++i) b.append(p.data(), p.size());
    benchmark::DoNotOptimize(b.c_str());
  }
  // Bytes are counted per piece appended: with Arg(33) one iteration counts 1000 * 33 = 33000
  // bytes.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kPieces * st.range(0));
}

void BM_Append_StdString(benchmark::State& st) {
  std::string const p = piece(static_cast<std::size_t>(st.range(0)));
  for (auto _ : st) {
    std::string b;
    for (int i = 0; i < kPieces; ++i) b.append(p.data(), p.size());
    benchmark::DoNotOptimize(b.c_str());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kPieces * st.range(0));
}

// A reused buffer: appends only, no growth.
void BM_AppendReused_StringBuffer(benchmark::State& st) {
  std::string const p = piece(static_cast<std::size_t>(st.range(0)));
  zek::StringBuffer b;
  for (auto _ : st) {
    // A zero-length assign empties the buffer, as clear() does for the std::string peer. Without
    // it the text would grow from one iteration to the next.
    b.assign(p.data(), 0);
    for (int i = 0; i < kPieces; ++i) b.append(p.data(), p.size());
    benchmark::DoNotOptimize(b.c_str());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kPieces * st.range(0));
}

void BM_AppendReused_StdString(benchmark::State& st) {
  std::string const p = piece(static_cast<std::size_t>(st.range(0)));
  // Declared outside the loop so that its capacity carries over; growth can then only fall in the
  // early iterations.
  std::string b;
  for (auto _ : st) {
    b.clear();
    for (int i = 0; i < kPieces; ++i) b.append(p.data(), p.size());
    benchmark::DoNotOptimize(b.c_str());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kPieces * st.range(0));
}

// Appends of a single byte.
void BM_AppendByte_StringBuffer(benchmark::State& st) {
  for (auto _ : st) {
    zek::StringBuffer b;
    for (int i = 0; i < kPieces * 4; ++i) b += static_cast<unsigned char>('x');
    benchmark::DoNotOptimize(b.c_str());
  }
  // Counts items, not bytes: 4000 single-byte appends per iteration.
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kPieces * 4);
}

void BM_AppendByte_StdString(benchmark::State& st) {
  for (auto _ : st) {
    std::string b;
    for (int i = 0; i < kPieces * 4; ++i) b += 'x';
    benchmark::DoNotOptimize(b.c_str());
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kPieces * 4);
}

// Fields of st.range(0) bytes separated by a delimiter.
std::string fields(std::size_t fieldLen, std::string const& delim) {
  // Every field, the last included, ends with the delimiter, and fields hold only lower-case
  // letters, so no delimiter can occur inside one. With fieldLen 8 and "," the text is 2000 * 9 =
  // 18000 bytes.
  std::string s;
  for (int i = 0; i < 2000; ++i)
    s += std::string(fieldLen, static_cast<char>('a' + i % 26)) + delim;
  return s;
}

// range(1) = 1: the two-byte delimiter "\r\n", searched as a substring on
// both sides (not a set of stop characters).
void BM_ReadUntil_StringSlice(benchmark::State& st) {
  std::string const delim = st.range(1) ? "\r\n" : ",";
  st.SetLabel(st.range(1) ? "substring \\r\\n" : "one byte");
  std::string const text = fields(static_cast<std::size_t>(st.range(0)), delim);
  for (auto _ : st) {
    // Reading uses up the slice, so each iteration starts a new one over the same text.
    zek::StringSlice s(text);
    std::size_t total = 0;
    while (!s.eof()) total += s.readUntil(zek::istr(delim)).size();
    benchmark::DoNotOptimize(total);
  }
  // The whole text counts, delimiters included, although total sums only what readUntil returns.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_ReadUntil_StringViewFind(benchmark::State& st) {
  std::string const delim = st.range(1) ? "\r\n" : ",";
  st.SetLabel(st.range(1) ? "substring \\r\\n" : "one byte");
  std::string const text = fields(static_cast<std::size_t>(st.range(0)), delim);
  for (auto _ : st) {
    std::string_view v(text);
    std::size_t pos = 0, total = 0;
    // With 8-byte fields and ",", the first pass finds hit = 8, adds 8 to total and moves pos to
    // 9. After the final delimiter pos equals v.size(), so no empty trailing field is read.
    while (pos < v.size()) {
      std::size_t const hit = v.find(delim, pos);
      std::size_t const end = hit == std::string_view::npos ? v.size() : hit;
      total += end - pos;
      // A miss moves pos to the end, which stops the loop; adding delim.size() to npos would wrap
      // round instead.
      pos = hit == std::string_view::npos ? v.size() : hit + delim.size();
    }
    benchmark::DoNotOptimize(total);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_Append_StringBuffer)->Arg(1)->Arg(8)->Arg(16)->Arg(33)->Arg(64);
BENCHMARK(BM_Append_StdString)->Arg(1)->Arg(8)->Arg(16)->Arg(33)->Arg(64);
BENCHMARK(BM_AppendReused_StringBuffer)->Arg(1)->Arg(8)->Arg(16)->Arg(33)->Arg(64);
BENCHMARK(BM_AppendReused_StdString)->Arg(1)->Arg(8)->Arg(16)->Arg(33)->Arg(64);
BENCHMARK(BM_AppendByte_StringBuffer);
BENCHMARK(BM_AppendByte_StdString);
// The first argument is the field length, the second picks the delimiter; the peer below needs the
// same list for the rows to pair up.
BENCHMARK(BM_ReadUntil_StringSlice)->Args({8, 0})->Args({64, 0})->Args({64, 1});
BENCHMARK(BM_ReadUntil_StringViewFind)->Args({8, 0})->Args({64, 0})->Args({64, 1});

BENCHMARK_MAIN();
