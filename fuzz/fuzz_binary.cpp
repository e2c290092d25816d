// libFuzzer harness of the binary item reader.
//
// Every input is used twice:
//  1. as bytes from a peer: read with every typed reader in an order the
//     input picks (malformed items may throw BinaryDecodeException, nothing
//     else may happen);
//  2. as a script of values: each value is written with BinaryOutStream and
//     must read back unchanged with BinaryInStream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zek/base/exception.h"
#include "zek/util/binary_stream.h"

namespace {

// The first byte does double duty: it picks the reader that goes first and is also the first byte
// read. Each pass then moves on to the next case, so a first byte of 14 gives case 14, then the
// default, then case 0. The values read are not looked at; what counts is how the reader behaves.
void readAll(uint8_t const* data, size_t size) {
  zek::istr const bytes(reinterpret_cast<char const*>(data), size);
  zek::BinaryInStream in(bytes);
  unsigned pick = size ? data[0] : 0;
  // Every read consumes at least one byte until the end: size + 1 reads
  // reach it.
  for (size_t i = 0; i <= size; ++i) {
    // The try sits inside the loop so that a malformed item ends only its own read, and the next
    // reader goes on with the same stream. Any other exception type escapes and ends the run.
    try {
      switch ((pick + i) % 16) {
        case 0: {
          unsigned char v;
          in.read(v);
          break;
        }
        case 1: {
          bool v;
          in.read(v);
          break;
        }
        case 2: {
          char v;
          in.read(v);
          break;
        }
        case 3: {
          short v;
          in.read(v);
          break;
        }
        case 4: {
          unsigned short v;
          in.read(v);
          break;
        }
        case 5: {
          long v;
          in.read(v);
          break;
        }
        case 6: {
          unsigned long v;
          in.read(v);
          break;
        }
        case 7: {
          long long v;
          in.read(v);
          break;
        }
        case 8: {
          unsigned long long v;
          in.read(v);
          break;
        }
        case 9: {
          float v;
          in.read(v);
          break;
        }
        case 10: {
          double v;
          in.read(v);
          break;
        }
        case 11: {
          zek::Time v;
          in.read(v);
          break;
        }
        case 12: {
          zek::Bytes v;
          in.read(v);
          break;
        }
        case 13: {
          zek::String v;
          in.read(v);
          break;
        }
        case 14: {
          zek::wstring v;
          in.read(v);
          break;
        }
        default: {
          char buf[7];
          // This branch is reached only when (pick + i) % 16 is 15, so n is 7 here, exactly the
          // size of buf. Adding a case or changing either modulus breaks that match.
          unsigned long n = (pick + i) % 8;
          in.readRaw(buf, &n);
          in.readLos();
        }
      }
    } catch (zek::BinaryDecodeException const&) {
    }
  }
}

// Takes bytes from the script; zeros once it is used up.
struct Script {
  uint8_t const* p;
  size_t n;
  // Builds the value with the first byte highest: 0x12 0x34 gives 0x1234 for two bytes, and 0x1200
  // if only 0x12 is left. p is not dereferenced once n is 0. More than 8 bytes would shift the
  // first ones out.
  uint64_t take(unsigned bytes) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      v = (v << 8) | (n ? *p : 0);
      if (n) ++p, --n;
    }
    return v;
  }
};

// Aborts instead of throwing, so no handler can swallow a mismatch and the fuzzer sees a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// kinds and values grow together, one entry per item, while texts grows only for the two string
// kinds. There is no try here: a decode exception on bytes the writer has just made ends the run.
void roundTrip(uint8_t const* data, size_t size) {
  Script s{data, size};
  zek::BinaryOutStream out;
  std::vector<uint8_t> kinds;
  std::vector<uint64_t> values;
  std::vector<std::string> texts;
  while (s.n && kinds.size() < 64) {
    uint8_t const kind = static_cast<uint8_t>(s.take(1) % 10);
    kinds.push_back(kind);
    uint64_t v = 0;
    switch (kind) {
      case 0:
        v = s.take(1);
        out.write(static_cast<unsigned char>(v));
        break;
      case 1:
        v = s.take(1) & 1;
        out.write(v != 0);
        break;
      case 2:
        v = s.take(2);
        out.write(static_cast<short>(v));
        break;
      case 3:
        v = s.take(4);
        // The cast to 32 bits comes first so that the sign carries over: 0xFFFFFFFF is written as
        // -1 whatever the width of long.
        out.write(static_cast<long>(static_cast<int32_t>(v)));
        break;
      case 4:
        v = s.take(4);
        out.write(static_cast<unsigned long>(static_cast<uint32_t>(v)));
        break;
      case 5:
        v = s.take(8);
        out.write(static_cast<long long>(v));
        break;
      case 6:
        v = s.take(8);
        // Converting from an integer never yields a NaN, which would compare unequal to itself.
        // Large values may round, but the check repeats the same conversion.
        out.write(static_cast<double>(static_cast<int64_t>(v)));
        break;
      case 7:
        v = s.take(8);
        out.write(zek::Time::microSeconds(static_cast<long long>(v)));
        break;
      case 8: {  // raw bytes
        // The length is 0 to 255 and may exceed what the script still holds; the rest is then zero
        // bytes.
        std::string t(s.take(1), '\0');
        for (char& c : t) c = static_cast<char>(s.take(1));
        out.write(zek::istr(t));
        texts.push_back(t);
        break;
      }
      default: {  // ASCII text (any narrow text converts losslessly)
        std::string t(s.take(1) % 64, ' ');
        // Maps each byte into 0x20 to 0x7E; 0x5F, for example, wraps to a space.
        for (char& c : t) c = static_cast<char>(0x20 + s.take(1) % 0x5F);
        out.write(zek::String(t));
        texts.push_back(t);
      }
    }
    // Pushed for the string kinds too, as 0, to keep the index in step with kinds.
    values.push_back(v);
  }
  zek::BinaryInStream in(out.str());
  size_t t = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    uint64_t const v = values[i];
    switch (kinds[i]) {
      case 0: {
        unsigned char r;
        in.read(r);
        check(r == static_cast<unsigned char>(v));
        break;
      }
      case 1: {
        bool r;
        in.read(r);
        check(r == (v != 0));
        break;
      }
      case 2: {
        short r;
        in.read(r);
        check(r == static_cast<short>(v));
        break;
      }
      case 3: {
        long r;
        in.read(r);
        check(r == static_cast<int32_t>(v));
        break;
      }
      case 4: {
        unsigned long r;
        in.read(r);
        check(r == static_cast<uint32_t>(v));
        break;
      }
      case 5: {
        long long r;
        in.read(r);
        check(r == static_cast<long long>(v));
        break;
      }
      case 6: {
        double r;
        in.read(r);
        check(r == static_cast<double>(static_cast<int64_t>(v)));
        break;
      }
      case 7: {
        zek::Time r;
        in.read(r);
        check(r.toMicroSeconds() == static_cast<long long>(v));
        break;
      }
      case 8: {
        zek::Bytes r;
        in.read(r);
        // t advances only in the two string cases, matching the order in which texts was filled.
        check(std::string(zek::istr(r)) == texts[t++]);
        break;
      }
      default: {
        zek::String r;
        in.read(r);
        check(r == texts[t++]);
      }
    }
  }
  // Starts at 1 so that the check fails if the read past the last item leaves it untouched.
  unsigned char end = 1;
  in.readRaw(end);
  check(end == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  readAll(data, size);
  roundTrip(data, size);
  return 0;
}
