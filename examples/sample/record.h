// record.h - the sample's data record and its nbr form.
//
// A Reading is what the sample's data source produces on every timer tick.
// It travels between threads as bytes: an nbr complex value (zek/nbr/nbr.h)
// whose items are tagged fields, one of them a nested complex value:
//
//   tag 1  sequence number        unsigned 64-bit
//   tag 2  time of the reading    zek::Time (microseconds)
//   tag 3  source name            text (UTF-8 on the wire)
//   tag 4  channel                unsigned 16-bit
//   tag 5  measured value         double
//   tag 6  history                complex: tags 1..n, unsigned 32-bit each
//
// Copy this pattern for a record of your own: one encode(), one decode() that
// checks every field it needs, and nothing else that knows the tags.
#ifndef ZEK_SAMPLE_RECORD_H
#define ZEK_SAMPLE_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "zek/base/time.h"
#include "zek/string/istr.h"
#include "zek/string/string.h"

namespace sample {

struct Reading {
  std::uint64_t seq = 0;
  zek::Time at;
  zek::String source;
  std::uint16_t channel = 0;
  double value = 0.0;
  std::vector<std::uint32_t> history;

  bool operator==(Reading const& o) const;
  bool operator!=(Reading const& o) const { return !(*this == o); }
};

enum ReadingTag : unsigned char {
  TagSeq = 1,
  TagAt = 2,
  TagSource = 3,
  TagChannel = 4,
  TagValue = 5,
  TagHistory = 6
};

// The reading number seq of a source, with historyLength history entries.
// Its content follows from its arguments (and the time given), so a receiver
// can tell a correctly decoded reading from a damaged one.
Reading makeReading(std::uint64_t seq, zek::String const& source, unsigned historyLength,
                    zek::Time at);

// The nbr bytes of r.
std::string encode(Reading const& r);

// Decodes bytes made by encode(); false, with the reason in why, when the
// bytes are not a complete reading (wrong shape, missing or mistyped field).
// Never throws for bad input.
bool decode(zek::istr bytes, Reading& out, std::string& why);

// The decoded tree of bytes in the library's dump format (for debug records).
std::string dumpRecord(zek::istr bytes);

}  // namespace sample

#endif  // ZEK_SAMPLE_RECORD_H
