// Binary item format and nbr record throughput.
//
//   *Record20*     a record of 20 mixed fields (integers of every width,
//                  floating point, a time, flags, raw bytes and text),
//                  encoded and decoded; bytes/s are those of the encoding.
//   *Strings1MiB*  1 MiB of byte strings (1024 strings of 1 KiB), encoded
//                  and decoded through the byte-string path.
//   Memcpy1MiB     memcpy of the same 1 MiB: the physical limit of the
//                  byte-string path (compare its bytes/s with *Strings1MiB*).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zek/nbr/nbr.h"
#include "zek/util/binary_stream.h"

namespace {

struct Record {
  unsigned char kind = 7;
  bool flag = true;
  char grade = 'B';
  short delta = -1234;
  unsigned short port = 8080;
  long offset = -123456789;
  unsigned long size = 3000000000UL;
  long long id = 0x123456789ABCLL;
  unsigned long long mask = 0xFEDCBA9876543210ULL;
  float ratio = 0.75f;
  double price = 1234.5678;
  zek::Time when = zek::Time::microSeconds(1766000000000000LL);
  std::string name = "session-42";
  std::string payload = std::string(64, '\x5A');
  zek::String title = zek::String("monthly report");
  short s2 = 17;
  long l2 = 99;
  unsigned short u2 = 65535;
  double d2 = -0.001;
  long long ll2 = -1;
};

void writeRecord(zek::nbr::OutputStream& os, Record const& r) {
  os.beginComplex();
  os.tag(1) << r.kind;
  os.tag(2) << r.flag;
  os.tag(3) << r.grade;
  os.tag(4) << r.delta;
  os.tag(5) << r.port;
  os.tag(6) << r.offset;
  os.tag(7) << r.size;
  os.tag(8) << r.id;
  os.tag(9) << r.mask;
  os.tag(10) << r.ratio;
  os.tag(11) << r.price;
  os.tag(12) << r.when;
  os.tag(13) << zek::istr(r.name);
  os.tag(14) << zek::istr(r.payload);
  os.tag(15) << r.title;
  os.tag(16) << r.s2;
  os.tag(17) << r.l2;
  os.tag(18) << r.u2;
  os.tag(19) << r.d2;
  os.tag(20) << r.ll2;
  os.endComplex();
}

void writeRecord(zek::BinaryOutStream& os, Record const& r) {
  os.write(r.kind).write(r.flag).write(r.grade).write(r.delta).write(r.port).write(r.offset);
  os.write(r.size).write(r.id).write(r.mask).write(r.ratio).write(r.price).write(r.when);
  os.write(zek::istr(r.name)).write(zek::istr(r.payload)).write(r.title).write(r.s2).write(r.l2);
  os.write(r.u2).write(r.d2).write(r.ll2);
}

template <class T>
void readField(zek::nbr::ComplexValue const* c, unsigned char tag, T& v) {
  if (auto const* s = static_cast<zek::nbr::SimpleValue const*>(c->get(tag))) s->read(v);
}

void NbrRecord20Encode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    os.reset();
    writeRecord(os, r);
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(NbrRecord20Encode);

void NbrRecord20Decode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecord(os, r);
  std::string const bytes = os.str();
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    auto const* c = static_cast<zek::nbr::ComplexValue const*>(v.get());
    Record out;
    zek::Bytes name, payload;
    readField(c, 1, out.kind);
    readField(c, 2, out.flag);
    readField(c, 3, out.grade);
    readField(c, 4, out.delta);
    readField(c, 5, out.port);
    readField(c, 6, out.offset);
    readField(c, 7, out.size);
    readField(c, 8, out.id);
    readField(c, 9, out.mask);
    readField(c, 10, out.ratio);
    readField(c, 11, out.price);
    readField(c, 12, out.when);
    readField(c, 13, name);
    readField(c, 14, payload);
    readField(c, 15, out.title);
    readField(c, 16, out.s2);
    readField(c, 17, out.l2);
    readField(c, 18, out.u2);
    readField(c, 19, out.d2);
    readField(c, 20, out.ll2);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecord20Decode);

void BinaryRecord20Encode(benchmark::State& state) {
  Record const r;
  zek::BinaryOutStream os;
  for (auto _ : state) {
    os.buffer().assign(static_cast<char const*>(nullptr), 0);
    writeRecord(os, r);
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(BinaryRecord20Encode);

void BinaryRecord20Decode(benchmark::State& state) {
  Record const r;
  zek::BinaryOutStream os;
  writeRecord(os, r);
  std::string const bytes = os.str();
  for (auto _ : state) {
    zek::BinaryInStream in(bytes);
    Record out;
    zek::Bytes name, payload;
    in.read(out.kind).read(out.flag).read(out.grade).read(out.delta).read(out.port);
    in.read(out.offset).read(out.size).read(out.id).read(out.mask).read(out.ratio);
    in.read(out.price).read(out.when).read(name).read(payload).read(out.title).read(out.s2);
    in.read(out.l2).read(out.u2).read(out.d2).read(out.ll2);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BinaryRecord20Decode);

constexpr std::size_t kStrings = 1024;
constexpr std::size_t kStringSize = 1024;

std::vector<std::string> makeStrings() {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < kStrings; ++i) v.emplace_back(kStringSize, static_cast<char>(i));
  return v;
}

void BinaryStrings1MiBEncode(benchmark::State& state) {
  auto const strings = makeStrings();
  zek::BinaryOutStream os;
  for (auto _ : state) {
    os.buffer().assign(static_cast<char const*>(nullptr), 0);
    for (auto const& s : strings) os.write(zek::istr(s));
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(BinaryStrings1MiBEncode);

void BinaryStrings1MiBDecode(benchmark::State& state) {
  auto const strings = makeStrings();
  zek::BinaryOutStream os;
  for (auto const& s : strings) os.write(zek::istr(s));
  std::string const bytes = os.str();
  std::vector<zek::Bytes> out(kStrings);
  for (auto& b : out) b.resize(kStringSize);
  for (auto _ : state) {
    zek::BinaryInStream in(bytes);
    for (auto& b : out) in.read(b);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(BinaryStrings1MiBDecode);

void NbrStrings1MiBEncode(benchmark::State& state) {
  auto const strings = makeStrings();
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    os.reset();
    os.beginComplex();
    for (auto const& s : strings) os.tag(1) << zek::istr(s);
    os.endComplex();
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(NbrStrings1MiBEncode);

// Decoding makes views into the bytes (no copy); reading copies them out.
void NbrStrings1MiBDecodeAndCopy(benchmark::State& state) {
  auto const strings = makeStrings();
  zek::nbr::OutputStream os;
  os.beginComplex();
  for (auto const& s : strings) os.tag(1) << zek::istr(s);
  os.endComplex();
  std::string const bytes = os.str();
  std::vector<zek::Bytes> out(kStrings);
  for (auto& b : out) b.resize(kStringSize);
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    auto const* c = static_cast<zek::nbr::ComplexValue const*>(v.get());
    std::size_t i = 0;
    for (auto const& item : *c) static_cast<zek::nbr::SimpleValue const*>(item.value)->read(out[i++]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(NbrStrings1MiBDecodeAndCopy);

// Growth with the size: 1, 10, 100 and 1000 of the 20-field records nested in
// one complex value, encoded, and decoded with every field read back.
void writeRecords(zek::nbr::OutputStream& os, Record const& r, long n) {
  os.reset();
  os.beginComplex();
  for (long i = 0; i < n; ++i) {
    os.tag(1);
    writeRecord(os, r);
  }
  os.endComplex();
}

void NbrRecordsScaleEncode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    writeRecords(os, r, state.range(0));
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(NbrRecordsScaleEncode)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void NbrRecordsScaleDecode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecords(os, r, state.range(0));
  std::string const bytes = os.str();
  Record out;
  zek::Bytes name, payload;
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    for (auto const& item : *static_cast<zek::nbr::ComplexValue const*>(v.get())) {
      auto const* c = static_cast<zek::nbr::ComplexValue const*>(item.value);
      readField(c, 1, out.kind);
      readField(c, 2, out.flag);
      readField(c, 3, out.grade);
      readField(c, 4, out.delta);
      readField(c, 5, out.port);
      readField(c, 6, out.offset);
      readField(c, 7, out.size);
      readField(c, 8, out.id);
      readField(c, 9, out.mask);
      readField(c, 10, out.ratio);
      readField(c, 11, out.price);
      readField(c, 12, out.when);
      readField(c, 13, name);
      readField(c, 14, payload);
      readField(c, 15, out.title);
      readField(c, 16, out.s2);
      readField(c, 17, out.l2);
      readField(c, 18, out.u2);
      readField(c, 19, out.d2);
      readField(c, 20, out.ll2);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecordsScaleDecode)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void Memcpy1MiB(benchmark::State& state) {
  auto const strings = makeStrings();
  std::vector<char> dst(kStrings * kStringSize);
  for (auto _ : state) {
    char* p = dst.data();
    for (auto const& s : strings) {
      std::memcpy(p, s.data(), s.size());
      p += s.size();
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(Memcpy1MiB);

}  // namespace

BENCHMARK_MAIN();
