// Binary item format and nbr record throughput, side by side with
// msgpack-cxx and protobuf on the same logical records.
//
// The same work on every side of a pair:
//   * the same record: 20 mixed fields (integers of every width, floating
//     point, a time, a flag, two raw byte strings and a text); the bytes per
//     record of each encoding are the counter bytes_per_record (one record:
//     nbr 222, msgpack 191, protobuf 185; in the document of 2000, with the
//     tag or length framing each record: 223, 191, 188);
//   * the same copies out: a decode fills the application's Record, every
//     number and all three strings copied into its own strings (zek reads
//     the text through SimpleValue::read(String&), the peers assign their
//     UTF-8 bytes), and each case checks once that what it decoded equals
//     the record written;
//   * the same reuse rules: the application's Record is one object kept
//     across iterations on every side (its strings keep their capacity);
//     what differs is the decoder's own state, named in each case: a new
//     tree (parser::from) against a new protobuf message and msgpack's
//     unpack (a new zone each call), or a kept nbr::Decoder against a
//     reused protobuf message.
//
//   *Record20*     one such record, encoded and decoded.
//   *Doc2000*      2000 such records nested in one document (446 KB as
//                  nbr): a complex value of records, a msgpack array of
//                  maps, a protobuf repeated message field; every record is
//                  read into the one Record.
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

#if ZEK_BENCH_HAVE_MSGPACK
#include <msgpack.hpp>
#endif
#if ZEK_BENCH_HAVE_PROTOBUF
#include "nbr_record.pb.h"
#endif

namespace {

// The default values are the test data: a default-constructed Record is what the encoders write,
// and check() compares a decode against another one. A field added here also has to go into both
// writeRecord() functions, operator==, blank(), the nbr, msgpack and protobuf readers and writers,
// and the read chain of BinaryRecord20Decode, or the sides no longer do equal work.
struct Record {
  unsigned char kind = 7;
  bool flag = true;
  char grade = 'B';
  short delta = -1234;
  unsigned short port = 8080;
  long offset = -123456789;
  // Above the signed 32-bit limit of 2147483647 but below the unsigned one of 4294967295, so
  // fillProto() can narrow it to uint32_t without loss.
  unsigned long size = 3000000000UL;
  long long id = 0x123456789ABCLL;
  // The top bit is set, so a decode through a signed or narrower type cannot pass unnoticed.
  unsigned long long mask = 0xFEDCBA9876543210ULL;
  float ratio = 0.75f;
  double price = 1234.5678;
  zek::Time when = zek::Time::microSeconds(1766000000000000LL);
  std::string name = "session-42";
  std::string payload = std::string(64, '\x5A');
  zek::String title = zek::String("monthly report");
  short s2 = 17;
  long l2 = 99;
  // The largest 16-bit value: read as a signed short it would come back as -1 and fail the
  // comparison.
  unsigned short u2 = 65535;
  double d2 = -0.001;
  long long ll2 = -1;
};

// Appends one complex value and does not reset the stream, so the same function serves for a
// record on its own and for one nested after a tag. The tag numbers are the contract with
// readTree() and readPull(): a number changed here must change in both.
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
  // The two std::string fields go out as byte strings through istr, while title is written as a
  // zek::String, that is as text. The readers keep the same split.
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

// No tags are written here, so the order and the C++ types of these calls are the whole format.
// BinaryRecord20Decode must read in exactly this sequence; two fields swapped on one side alone
// would shift or mix up the values after them.
void writeRecord(zek::BinaryOutStream& os, Record const& r) {
  os.write(r.kind).write(r.flag).write(r.grade).write(r.delta).write(r.port).write(r.offset);
  os.write(r.size).write(r.id).write(r.mask).write(r.ratio).write(r.price).write(r.when);
  os.write(zek::istr(r.name)).write(zek::istr(r.payload)).write(r.title).write(r.s2).write(r.l2);
  os.write(r.u2).write(r.d2).write(r.ll2);
}

// Floating-point fields are compared with plain == and no tolerance: the encodings are expected to
// carry the value unchanged, so a decode that rounds counts as a failure. A field left out here
// would no longer be verified by check().
bool operator==(Record const& a, Record const& b) {
  return a.kind == b.kind && a.flag == b.flag && a.grade == b.grade && a.delta == b.delta &&
         a.port == b.port && a.offset == b.offset && a.size == b.size && a.id == b.id &&
         a.mask == b.mask && a.ratio == b.ratio && a.price == b.price && a.when == b.when &&
         a.name == b.name && a.payload == b.payload && a.title == b.title && a.s2 == b.s2 &&
         a.l2 == b.l2 && a.u2 == b.u2 && a.d2 == b.d2 && a.ll2 == b.ll2;
}

// After the timed loop: the decoded record must be the one written, and the
// encoding's size is reported per record.
void check(benchmark::State& state, Record const& out, std::size_t bytesPerRecord) {
  // The caller's out is overwritten by each decode, so this judges what is left after the last
  // one: the last pass, and in a document its last record. A field that no decode ever set still
  // holds its blank() value and fails here.
  if (!(out == Record())) state.SkipWithError("the decoded record differs from the one written");
  // Document cases pass total size divided by record count in integers, so the fraction is
  // dropped. For msgpack, 2000 records of 191 bytes plus a 3-byte array header make 382003 bytes,
  // reported as 191.
  state.counters["bytes_per_record"] = static_cast<double>(bytesPerRecord);
}

// A tag that is absent, or has no simple value, leaves v as it was. The result of read() is not
// looked at either; both cases show up only through check(), which is why the target has to start
// out as blank().
template <class T>
void readField(zek::nbr::ComplexValue const* c, unsigned char tag, T& v) {
  if (zek::nbr::SimpleValue const* x = c->getSimple(tag)) x->read(v);
}

// Unlike readField(), a missing tag empties the target instead of leaving it alone. The string is
// assigned, not replaced, so its capacity serves the next pass.
void copyField(zek::nbr::ComplexValue const* c, unsigned char tag, std::string& v) {
  zek::nbr::SimpleValue const* const x = c->getSimple(tag);
  zek::istr const d = x ? x->data() : zek::istr();
  // An empty istr may have a null data pointer; the literal keeps null out of std::string::assign,
  // and with a length of 0 nothing is read from it.
  v.assign(d.data() ? d.data() : "", d.size());
}

// Looks each field up by its tag, so the order of the items in the encoding does not matter. Tags
// 13 and 14 take copyField() because their targets are std::string; the others, title included,
// are read directly into the field.
void readTree(zek::nbr::ComplexValue const* c, Record& o) {
  readField(c, 1, o.kind);
  readField(c, 2, o.flag);
  readField(c, 3, o.grade);
  readField(c, 4, o.delta);
  readField(c, 5, o.port);
  readField(c, 6, o.offset);
  readField(c, 7, o.size);
  readField(c, 8, o.id);
  readField(c, 9, o.mask);
  readField(c, 10, o.ratio);
  readField(c, 11, o.price);
  readField(c, 12, o.when);
  copyField(c, 13, o.name);
  copyField(c, 14, o.payload);
  readField(c, 15, o.title);
  readField(c, 16, o.s2);
  readField(c, 17, o.l2);
  readField(c, 18, o.u2);
  readField(c, 19, o.d2);
  readField(c, 20, o.ll2);
}

// The items of the record the reader has entered; answers the number of
// reads that did not answer Ok (0 for the records written here).
int readPull(zek::nbr::Reader& rd, Record& o) {
  int bad = 0;
  // Holds a byte string only between the read and the assign that copies it into the Record's own
  // string.
  zek::istr view;
  while (rd.next()) {
    // Starting at Ok means that a tag the switch does not know is passed over without being
    // counted as a failed read.
    zek::nbr::Reader::Status s = zek::nbr::Reader::Ok;
    switch (rd.tag()) {
      case 1:
        s = rd.read(o.kind);
        break;
      case 2:
        s = rd.read(o.flag);
        break;
      case 3:
        s = rd.read(o.grade);
        break;
      case 4:
        s = rd.read(o.delta);
        break;
      case 5:
        s = rd.read(o.port);
        break;
      case 6:
        s = rd.read(o.offset);
        break;
      case 7:
        s = rd.read(o.size);
        break;
      case 8:
        s = rd.read(o.id);
        break;
      case 9:
        s = rd.read(o.mask);
        break;
      case 10:
        s = rd.read(o.ratio);
        break;
      case 11:
        s = rd.read(o.price);
        break;
      case 12:
        s = rd.read(o.when);
        break;
      case 13:
        s = rd.read(view);
        o.name.assign(view.data() ? view.data() : "", view.size());
        break;
      case 14:
        s = rd.read(view);
        o.payload.assign(view.data() ? view.data() : "", view.size());
        break;
      case 15:
        s = rd.read(o.title);
        break;
      case 16:
        s = rd.read(o.s2);
        break;
      case 17:
        s = rd.read(o.l2);
        break;
      case 18:
        s = rd.read(o.u2);
        break;
      case 19:
        s = rd.read(o.d2);
        break;
      case 20:
        s = rd.read(o.ll2);
        break;
      default:
        break;
    }
    // The comparison adds 0 or 1, so a failed field is counted and the remaining items are still
    // read.
    bad += s != zek::nbr::Reader::Ok;
  }
  return bad;
}

// A Record whose fields all differ from the one written, so that a decode
// that skips a field is seen by check().
Record blank() {
  // Begins as the written record, so a field not overwritten below would already hold the right
  // answer and a decode that skips it would go unseen. A new field of Record needs a line here
  // with a value other than its default.
  Record r;
  r.kind = 0;
  r.flag = false;
  r.grade = 0;
  r.delta = 0;
  r.port = 0;
  r.offset = 0;
  r.size = 0;
  r.id = 0;
  r.mask = 0;
  r.ratio = 0;
  r.price = 0;
  r.when = zek::Time();
  r.name.clear();
  r.payload.clear();
  r.title.clear();
  r.s2 = 0;
  r.l2 = 0;
  r.u2 = 0;
  r.d2 = 0;
  r.ll2 = 0;
  return r;
}

// The stream is made outside the loop and reused, so the timing covers the encoding into a kept
// stream and not its construction.
void NbrRecord20Encode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    // writeRecord() only appends. Without the reset the output would grow by one record per pass,
    // and the size used for the byte rate below would be that of the whole pile.
    os.reset();
    writeRecord(os, r);
    benchmark::DoNotOptimize(os.str().data());
  }
  // After the loop the stream still holds the last encoding, so iterations times its size is the
  // number of bytes produced: 222 per pass for this record.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(NbrRecord20Encode);

// The tree, new per record: decode, read every field, free the tree.
void NbrRecord20Decode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecord(os, r);
  // Taken before the timed loop, and it has to outlive the trees: the decoder's byte strings are
  // views into this buffer, not copies.
  std::string const bytes = os.str();
  Record out = blank();
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    // The cast is unchecked. It holds because writeRecord() opens with beginComplex(), which makes
    // the root a complex value.
    readTree(static_cast<zek::nbr::ComplexValue const*>(v.get()), out);
    benchmark::DoNotOptimize(out);
  }
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecord20Decode);

// The tree, decoded into a kept Decoder (the memory of the last tree reused).
void NbrRecord20DecodeReused(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecord(os, r);
  std::string const bytes = os.str();
  Record out = blank();
  zek::nbr::Decoder dec;
  for (auto _ : state) {
    // A plain pointer that is not deleted here, since the Decoder keeps the tree's memory for
    // reuse. Finish with v before the next decode() on the same Decoder.
    zek::nbr::ValueBase* const v = dec.decode(bytes);
    readTree(static_cast<zek::nbr::ComplexValue const*>(v), out);
    benchmark::DoNotOptimize(out);
  }
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecord20DecodeReused);

// The pull reader: every field read in place.
void NbrRecord20Pull(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecord(os, r);
  std::string const bytes = os.str();
  Record out = blank();
  int bad = 0;
  for (auto _ : state) {
    zek::nbr::Reader rd(bytes);
    // Steps into the record, because readPull() expects a reader that is already inside and calls
    // next() for the first field itself.
    rd.enter();
    bad += readPull(rd, out);
    benchmark::DoNotOptimize(out);
  }
  // bad adds up over the passes, so a single failed read in any of them marks the run as an error,
  // even when the last pass decoded correctly.
  if (bad) state.SkipWithError("a field did not read");
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecord20Pull);

// Writes the same record n times inside one outer complex value. It resets the stream itself, so
// callers can run it in a loop without a reset of their own.
void writeRecords(zek::nbr::OutputStream& os, Record const& r, long n) {
  os.reset();
  os.beginComplex();
  for (long i = 0; i < n; ++i) {
    // The tag applies to the complex value that writeRecord() opens next. The records share tag 1,
    // so readers have to walk the items in order; a lookup by tag could not tell them apart.
    os.tag(1);
    writeRecord(os, r);
  }
  os.endComplex();
}

// Shared by the nbr, msgpack and protobuf documents, both as the number of records written and as
// the divisor for bytes_per_record, so the sides stay comparable if it is changed.
constexpr long kDocRecords = 2000;

void NbrDoc2000Encode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    writeRecords(os, r, kDocRecords);
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(NbrDoc2000Encode);

void NbrDoc2000Decode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecords(os, r, kDocRecords);
  std::string const bytes = os.str();
  Record out = blank();
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    // Walks the children instead of looking them up, since they carry the same tag. The cast of
    // item.value relies on writeRecords() putting nothing but records into the outer value.
    for (auto const& item : *static_cast<zek::nbr::ComplexValue const*>(v.get())) {
      readTree(static_cast<zek::nbr::ComplexValue const*>(item.value), out);
      benchmark::DoNotOptimize(out);
    }
  }
  check(state, out, bytes.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrDoc2000Decode);

void NbrDoc2000DecodeReused(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecords(os, r, kDocRecords);
  std::string const bytes = os.str();
  Record out = blank();
  zek::nbr::Decoder dec;
  for (auto _ : state) {
    // Here the kept memory is that of a tree for 2000 records, so the difference from
    // NbrDoc2000Decode is the cost of building and freeing such a tree in each pass.
    zek::nbr::ValueBase* const v = dec.decode(bytes);
    for (auto const& item : *static_cast<zek::nbr::ComplexValue const*>(v)) {
      readTree(static_cast<zek::nbr::ComplexValue const*>(item.value), out);
      benchmark::DoNotOptimize(out);
    }
  }
  check(state, out, bytes.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrDoc2000DecodeReused);

void NbrDoc2000Pull(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  writeRecords(os, r, kDocRecords);
  std::string const bytes = os.str();
  Record out = blank();
  int bad = 0;
  for (auto _ : state) {
    zek::nbr::Reader rd(bytes);
    rd.enter();
    while (rd.next()) {
      // An item that cannot be entered is skipped and not counted in bad. For the documents
      // written here each item is a record.
      if (!rd.enter()) continue;
      bad += readPull(rd, out);
      // readPull() has run next() to the end of the record. Only after leaving it does the next()
      // of the outer loop move on to the following record instead of staying at the end of this
      // one.
      rd.leave();
      benchmark::DoNotOptimize(out);
    }
  }
  if (bad) state.SkipWithError("a field did not read");
  check(state, out, bytes.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrDoc2000Pull);

#if ZEK_BENCH_HAVE_MSGPACK
// msgpack: a map from the tag to the value (raw bytes as bin, text as str).
void packRecord(msgpack::packer<msgpack::sbuffer>& pk, Record const& r) {
  // The header promises 20 pairs, so exactly 20 keys and 20 values must follow; a field added
  // below needs this number raised. Size of one record: 3 bytes of header, 20 one-byte keys and
  // 168 bytes of values make 191.
  pk.pack_map(20);
  pk.pack(1);
  pk.pack(r.kind);
  pk.pack(2);
  pk.pack(r.flag);
  pk.pack(3);
  // The character travels as a number, 'B' as 66, and readMsgpack() reads an int and casts it
  // back.
  pk.pack(static_cast<int>(r.grade));
  pk.pack(4);
  pk.pack(r.delta);
  pk.pack(5);
  pk.pack(r.port);
  pk.pack(6);
  pk.pack(r.offset);
  pk.pack(7);
  pk.pack(r.size);
  pk.pack(8);
  pk.pack(r.id);
  pk.pack(9);
  pk.pack(r.mask);
  pk.pack(10);
  pk.pack(r.ratio);
  pk.pack(11);
  pk.pack(r.price);
  pk.pack(12);
  // The time is packed as its count of microseconds, and readMsgpack() rebuilds the Time from that
  // count.
  pk.pack(r.when.toMicroSeconds());
  pk.pack(13);
  // Header and body are two separate calls and must be given the same length, since the unpacker
  // finds the next key by the length in the header.
  pk.pack_bin(static_cast<uint32_t>(r.name.size()));
  pk.pack_bin_body(r.name.data(), static_cast<uint32_t>(r.name.size()));
  pk.pack(14);
  pk.pack_bin(static_cast<uint32_t>(r.payload.size()));
  pk.pack_bin_body(r.payload.data(), static_cast<uint32_t>(r.payload.size()));
  pk.pack(15);
  pk.pack_str(static_cast<uint32_t>(r.title.size()));
  pk.pack_str_body(r.title.data(), static_cast<uint32_t>(r.title.size()));
  pk.pack(16);
  pk.pack(r.s2);
  pk.pack(17);
  pk.pack(r.l2);
  pk.pack(18);
  pk.pack(r.u2);
  pk.pack(19);
  pk.pack(r.d2);
  pk.pack(20);
  pk.pack(r.ll2);
}

// Reads the map through the raw via union without checking types, so o must be a map with unsigned
// integer keys, as packRecord() writes it. The numbers go through as<>, which throws when a value
// has the wrong type or does not fit.
void readMsgpack(msgpack::object const& o, Record& r) {
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    msgpack::object const& v = o.via.map.ptr[i].val;
    switch (o.via.map.ptr[i].key.via.u64) {
      case 1:
        r.kind = v.as<unsigned char>();
        break;
      case 2:
        r.flag = v.as<bool>();
        break;
      case 3:
        r.grade = static_cast<char>(v.as<int>());
        break;
      case 4:
        r.delta = v.as<short>();
        break;
      case 5:
        r.port = v.as<unsigned short>();
        break;
      case 6:
        r.offset = v.as<long>();
        break;
      case 7:
        r.size = v.as<unsigned long>();
        break;
      case 8:
        r.id = v.as<long long>();
        break;
      case 9:
        r.mask = v.as<unsigned long long>();
        break;
      case 10:
        r.ratio = v.as<float>();
        break;
      case 11:
        r.price = v.as<double>();
        break;
      case 12:
        r.when = zek::Time(v.as<long long>());
        break;
      case 13:
        // Copies out of the unpacked object, so the Record stays valid once the object_handle that
        // owns the object is gone.
        r.name.assign(v.via.bin.ptr, v.via.bin.size);
        break;
      case 14:
        r.payload.assign(v.via.bin.ptr, v.via.bin.size);
        break;
      case 15:
        r.title.assign(v.via.str.ptr, v.via.str.size);
        break;
      case 16:
        r.s2 = v.as<short>();
        break;
      case 17:
        r.l2 = v.as<long>();
        break;
      case 18:
        r.u2 = v.as<unsigned short>();
        break;
      case 19:
        r.d2 = v.as<double>();
        break;
      case 20:
        r.ll2 = v.as<long long>();
        break;
      default:
        break;
    }
  }
}

void MsgpackRecord20Pack(benchmark::State& state) {
  Record const r;
  msgpack::sbuffer buf;
  for (auto _ : state) {
    // sbuffer::clear() sets the size to 0 and keeps the allocation, so later passes pack into
    // memory already obtained. The packer made next only refers to buf and costs next to nothing.
    buf.clear();
    msgpack::packer<msgpack::sbuffer> pk(buf);
    packRecord(pk, r);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(MsgpackRecord20Pack);

void MsgpackRecord20Unpack(benchmark::State& state) {
  Record const r;
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  packRecord(pk, r);
  Record out = blank();
  for (auto _ : state) {
    // The handle owns the zone in which the map and its values live. Reading has to be finished
    // within the pass, and freeing the zone is part of the measured time.
    msgpack::object_handle oh = msgpack::unpack(buf.data(), buf.size());
    readMsgpack(oh.get(), out);
    benchmark::DoNotOptimize(out);
  }
  check(state, out, buf.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(MsgpackRecord20Unpack);

void MsgpackDoc2000Pack(benchmark::State& state) {
  Record const r;
  msgpack::sbuffer buf;
  for (auto _ : state) {
    buf.clear();
    msgpack::packer<msgpack::sbuffer> pk(buf);
    // The array header fixes the number of elements, so the loop below must pack exactly
    // kDocRecords maps.
    pk.pack_array(kDocRecords);
    for (long i = 0; i < kDocRecords; ++i) packRecord(pk, r);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(MsgpackDoc2000Pack);

void MsgpackDoc2000Unpack(benchmark::State& state) {
  Record const r;
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_array(kDocRecords);
  for (long i = 0; i < kDocRecords; ++i) packRecord(pk, r);
  Record out = blank();
  for (auto _ : state) {
    msgpack::object_handle oh = msgpack::unpack(buf.data(), buf.size());
    // A reference into the handle, valid only as long as oh; the elements are then reached through
    // the raw array pointer.
    msgpack::object const& doc = oh.get();
    for (uint32_t i = 0; i < doc.via.array.size; ++i) {
      readMsgpack(doc.via.array.ptr[i], out);
      benchmark::DoNotOptimize(out);
    }
  }
  check(state, out, buf.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(MsgpackDoc2000Unpack);
#endif

#if ZEK_BENCH_HAVE_PROTOBUF
// The setters replace what the message held, so filling the same message again gives the same
// record and can reuse its strings. The casts to 32 bits lose nothing for the values of Record:
// -123456789, 3000000000 and 99 all fit. A value out of range would be cut here and then fail in
// check().
void fillProto(zekbench::Record& m, Record const& r) {
  m.set_kind(r.kind);
  m.set_flag(r.flag);
  m.set_grade(r.grade);
  m.set_delta(r.delta);
  m.set_port(r.port);
  m.set_offset(static_cast<int32_t>(r.offset));
  m.set_size(static_cast<uint32_t>(r.size));
  m.set_id(r.id);
  m.set_mask(r.mask);
  m.set_ratio(r.ratio);
  m.set_price(r.price);
  m.set_when(r.when.toMicroSeconds());
  m.set_name(r.name);
  m.set_payload(r.payload);
  m.set_title(r.title);
  m.set_s2(r.s2);
  m.set_l2(static_cast<int32_t>(r.l2));
  m.set_u2(r.u2);
  m.set_d2(r.d2);
  m.set_ll2(r.ll2);
}

// The strings are swapped out of the message: one copy each (the parse's),
// as on the other sides; a reused message gets the Record's old strings
// back, so their capacity is kept as there.
void readProto(zekbench::Record& m, Record& r) {
  r.kind = static_cast<unsigned char>(m.kind());
  r.flag = m.flag();
  r.grade = static_cast<char>(m.grade());
  r.delta = static_cast<short>(m.delta());
  r.port = static_cast<unsigned short>(m.port());
  r.offset = m.offset();
  r.size = m.size();
  r.id = m.id();
  r.mask = m.mask();
  r.ratio = m.ratio();
  r.price = m.price();
  r.when = zek::Time(static_cast<long long>(m.when()));
  r.name.swap(*m.mutable_name());
  r.payload.swap(*m.mutable_payload());
  // The cast gives access to the title as a std::string, the type that swap() needs for an
  // exchange with the message's field.
  static_cast<std::string&>(r.title).swap(*m.mutable_title());
  r.s2 = static_cast<short>(m.s2());
  r.l2 = m.l2();
  r.u2 = static_cast<unsigned short>(m.u2());
  r.d2 = m.d2();
  r.ll2 = m.ll2();
}

// Serialising a message already filled (the peer's fastest form) ...
void ProtobufRecord20Serialize(benchmark::State& state) {
  Record const r;
  zekbench::Record m;
  // Filled once, outside the timing, so the loop measures only the serialising.
  fillProto(m, r);
  std::string out;
  for (auto _ : state) {
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(ProtobufRecord20Serialize);

// ... and from the application's record, as the zek and msgpack cases do.
void ProtobufRecord20FillAndSerialize(benchmark::State& state) {
  Record const r;
  zekbench::Record m;
  std::string out;
  for (auto _ : state) {
    // Filling is inside the loop on purpose: the copy from the Record into the message belongs to
    // the cost here, while message and output string are both kept.
    fillProto(m, r);
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(ProtobufRecord20FillAndSerialize);

void ProtobufRecord20ParseReused(benchmark::State& state) {
  Record const r;
  zekbench::Record m;
  fillProto(m, r);
  std::string const bytes = m.SerializeAsString();
  // Kept across the passes. ParseFromString() clears the message first, so the old strings that
  // readProto() swapped into it are overwritten; two sets of string buffers thus trade places from
  // pass to pass.
  zekbench::Record in;
  Record out = blank();
  bool ok = true;
  for (auto _ : state) {
    // Gathers the result of all passes without a branch in the timed loop; one failure leaves ok
    // false to the end.
    ok &= in.ParseFromString(bytes);
    readProto(in, out);
    benchmark::DoNotOptimize(out);
  }
  if (!ok) state.SkipWithError("parse failed");
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ProtobufRecord20ParseReused);

void ProtobufRecord20ParseNew(benchmark::State& state) {
  Record const r;
  zekbench::Record m;
  fillProto(m, r);
  std::string const bytes = m.SerializeAsString();
  Record out = blank();
  bool ok = true;
  for (auto _ : state) {
    // Built and destroyed inside the loop, so allocating and freeing the message's strings is
    // measured, in contrast to the reused case.
    zekbench::Record in;
    ok &= in.ParseFromString(bytes);
    readProto(in, out);
    benchmark::DoNotOptimize(out);
  }
  if (!ok) state.SkipWithError("parse failed");
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ProtobufRecord20ParseNew);

zekbench::Doc makeDoc() {
  Record const r;
  zekbench::Doc doc;
  // add_records() returns a message owned by doc, so nothing is to be freed here.
  for (long i = 0; i < kDocRecords; ++i) fillProto(*doc.add_records(), r);
  return doc;
}

void ProtobufDoc2000Serialize(benchmark::State& state) {
  zekbench::Doc const doc = makeDoc();
  std::string out;
  for (auto _ : state) {
    doc.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(ProtobufDoc2000Serialize);

void ProtobufDoc2000ParseReused(benchmark::State& state) {
  // The document is a temporary: it is gone before the timing starts, and only its bytes remain.
  std::string const bytes = makeDoc().SerializeAsString();
  zekbench::Doc in;
  Record out = blank();
  bool ok = true;
  for (auto _ : state) {
    ok &= in.ParseFromString(bytes);
    // Mutable access is needed because readProto() swaps strings out of each message. With one
    // Record for the whole document the strings move along: a message receives those of the
    // message before it, and the first one receives what out held from the previous pass.
    for (auto& m : *in.mutable_records()) {
      readProto(m, out);
      benchmark::DoNotOptimize(out);
    }
  }
  if (!ok) state.SkipWithError("parse failed");
  check(state, out, bytes.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ProtobufDoc2000ParseReused);

void ProtobufDoc2000ParseNew(benchmark::State& state) {
  std::string const bytes = makeDoc().SerializeAsString();
  Record out = blank();
  bool ok = true;
  for (auto _ : state) {
    zekbench::Doc in;
    ok &= in.ParseFromString(bytes);
    for (auto& m : *in.mutable_records()) {
      readProto(m, out);
      benchmark::DoNotOptimize(out);
    }
  }
  if (!ok) state.SkipWithError("parse failed");
  // Each record counts with its framing: 185 bytes of fields plus 3 bytes of tag and length make
  // the 188 reported.
  check(state, out, bytes.size() / kDocRecords);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ProtobufDoc2000ParseNew);
#endif

void BinaryRecord20Encode(benchmark::State& state) {
  Record const r;
  zek::BinaryOutStream os;
  for (auto _ : state) {
    // Empties the stream's buffer before the next record, as the writes append. The cast gives the
    // null a pointer type, so the call selects the overload taking a pointer and a length; with
    // length 0 nothing is read through it.
    os.buffer().assign(static_cast<char const*>(nullptr), 0);
    writeRecord(os, r);
    benchmark::DoNotOptimize(os.str().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * os.str().size()));
}
BENCHMARK(BinaryRecord20Encode);

// The same Record as the nbr cases; the binary stream reads byte strings
// only into a Bytes (kept here, so its capacity is reused), from which they
// are copied into the Record: one copy more per string than nbr.
void BinaryRecord20Decode(benchmark::State& state) {
  Record const r;
  zek::BinaryOutStream os;
  writeRecord(os, r);
  std::string const bytes = os.str();
  Record out = blank();
  zek::Bytes name, payload;
  for (auto _ : state) {
    zek::BinaryInStream in(bytes);
    // The four chains of reads mirror writeRecord() for BinaryOutStream, field by field. Nothing
    // in the data names a field, so order and types must match; a slip is seen only in check().
    in.read(out.kind).read(out.flag).read(out.grade).read(out.delta).read(out.port);
    in.read(out.offset).read(out.size).read(out.id).read(out.mask).read(out.ratio);
    in.read(out.price).read(out.when).read(name).read(payload).read(out.title).read(out.s2);
    in.read(out.l2).read(out.u2).read(out.d2).read(out.ll2);
    out.name.assign(reinterpret_cast<char const*>(name.data()), name.size());
    out.payload.assign(reinterpret_cast<char const*>(payload.data()), payload.size());
    benchmark::DoNotOptimize(out);
  }
  check(state, out, bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BinaryRecord20Decode);

// 1024 strings of 1024 bytes are 1048576 bytes, the 1 MiB in the case names. The byte rates below
// are computed from these two constants.
constexpr std::size_t kStrings = 1024;
constexpr std::size_t kStringSize = 1024;

// String i is filled with the low byte of i, so the contents repeat after 256 strings: 0, 256 and
// 512 consist of zero bytes. An encoding therefore has to carry the length and cannot stop at a
// terminator.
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
  // Counts the 1 MiB of contents and not the encoded size, so the framing of the strings does not
  // raise the rate and the figure can be set directly against Memcpy1MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(BinaryStrings1MiBEncode);

void BinaryStrings1MiBDecode(benchmark::State& state) {
  auto const strings = makeStrings();
  zek::BinaryOutStream os;
  for (auto const& s : strings) os.write(zek::istr(s));
  std::string const bytes = os.str();
  std::vector<zek::Bytes> out(kStrings);
  // Sized before the timing, so the first pass does not have to grow 1024 buffers and the loop
  // measures the copying.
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
    // The strings share tag 1, so their position is what identifies them; the decoding case relies
    // on that order.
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
    // Counts along with the items. The document holds exactly kStrings of them and out has as many
    // slots, so the index stays in range; more items written above would need a larger out.
    std::size_t i = 0;
    for (auto const& item : *c)
      static_cast<zek::nbr::SimpleValue const*>(item.value)->read(out[i++]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(NbrStrings1MiBDecodeAndCopy);

// Growth with the size: 1, 10, 100 and 1000 of the 20-field records nested in
// one complex value, encoded, and decoded with every field read back.

void NbrRecordsScaleEncode(benchmark::State& state) {
  Record const r;
  zek::nbr::OutputStream os;
  for (auto _ : state) {
    // range(0) is the number of records given by Arg() at the registration: 1, 10, 100 or 1000. If
    // the cost is proportional to the size, the bytes per second stay about level across them.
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
  Record out = blank();
  for (auto _ : state) {
    zek::nbr::ValuePtr v(zek::nbr::parser::from(bytes));
    for (auto const& item : *static_cast<zek::nbr::ComplexValue const*>(v.get())) {
      readTree(static_cast<zek::nbr::ComplexValue const*>(item.value), out);
      benchmark::DoNotOptimize(out);
    }
  }
  // The framing of the outer value is shared among the records, so it weighs most with a single
  // one. The argument is a divisor here and must not be 0.
  check(state, out, bytes.size() / static_cast<std::size_t>(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(NbrRecordsScaleDecode)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void Memcpy1MiB(benchmark::State& state) {
  auto const strings = makeStrings();
  std::vector<char> dst(kStrings * kStringSize);
  for (auto _ : state) {
    char* p = dst.data();
    for (auto const& s : strings) {
      // Gathers the separately allocated strings into one contiguous buffer, the same movement an
      // encoder makes but without framing. p advances by 1024 per string and ends exactly at the
      // end of dst.
      std::memcpy(p, s.data(), s.size());
      p += s.size();
    }
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat memory as observed, so the copies have to be carried out in each
    // pass; otherwise it could drop stores that the next pass overwrites.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrings * kStringSize));
}
BENCHMARK(Memcpy1MiB);

}  // namespace

BENCHMARK_MAIN();
