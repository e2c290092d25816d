// record.cpp - encoding and decoding the sample's readings as nbr values.
#include "record.h"

#include <exception>
#include <sstream>

#include "zek/base/scalar.h"
#include "zek/log/dumper.h"
#include "zek/nbr/nbr.h"

namespace sample {

bool Reading::operator==(Reading const& o) const {
  return seq == o.seq && at == o.at && source == o.source && channel == o.channel &&
         value == o.value && history == o.history;
}

Reading makeReading(std::uint64_t seq, zek::String const& source, unsigned historyLength,
                    zek::Time at) {
  Reading r;
  r.seq = seq;
  r.at = at;
  r.source = source;
  r.channel = static_cast<std::uint16_t>(seq % 8);
  // Exactly representable, so a decoded value compares equal.
  r.value = static_cast<double>(seq) * 0.25 - 100.0;
  r.history.reserve(historyLength);
  for (unsigned i = 0; i < historyLength; ++i) {
    r.history.push_back(static_cast<std::uint32_t>(seq * 7 + i));
  }
  return r;
}

std::string encode(Reading const& r) {
  zek::nbr::OutputStream os;
  os.beginComplex();
  os.tag(TagSeq) << static_cast<unsigned long long>(r.seq);
  os.tag(TagAt) << r.at;
  os.tag(TagSource) << r.source;
  os.tag(TagChannel) << static_cast<unsigned short>(r.channel);
  os.tag(TagValue) << r.value;
  os.tag(TagHistory).beginComplex();
  unsigned char tag = 1;
  for (std::uint32_t h : r.history) os.tag(tag++) << zek::Ulong(h);
  os.endComplex();
  os.endComplex();
  zek::istr const bytes = os.str();
  return std::string(bytes.data(), bytes.size());
}

namespace {

// The simple value of tag in rec, or null (with why set) when it is missing
// or is not a simple value.
zek::nbr::SimpleValue const* simpleField(zek::nbr::ComplexValue const& rec, unsigned char tag,
                                         std::string& why) {
  zek::nbr::ValueBase const* v = rec.get(tag);
  auto const* s = v && v->simple() ? static_cast<zek::nbr::SimpleValue const*>(v) : nullptr;
  if (!s) why = "field " + std::to_string(tag) + (v ? " is not a simple value" : " is missing");
  return s;
}

// A number field holds at most its type's width in bytes (the encoder drops
// trailing zero bytes, so fewer is normal); more bytes, or a text, is not a
// field of that type.
bool sizedAtMost(zek::nbr::SimpleValue const& s, unsigned long width, unsigned char tag,
                 std::string& why) {
  if (s.text() || s.data().size() > width) {
    why = "field " + std::to_string(tag) + " has the wrong type";
    return false;
  }
  return true;
}

}  // namespace

bool decode(zek::istr bytes, Reading& out, std::string& why) {
  why.clear();
  try {
    zek::nbr::InputStream in(bytes);
    zek::nbr::ValueBase const* root = in.get();
    if (!root || root->simple()) {
      why = root ? "not a complex value" : "no value";
      return false;
    }
    auto const& rec = static_cast<zek::nbr::ComplexValue const&>(*root);
    Reading r;
    auto const* seq = simpleField(rec, TagSeq, why);
    auto const* at = simpleField(rec, TagAt, why);
    auto const* source = simpleField(rec, TagSource, why);
    auto const* channel = simpleField(rec, TagChannel, why);
    auto const* value = simpleField(rec, TagValue, why);
    if (!seq || !at || !source || !channel || !value) return false;
    // A double is a number field like the others: its 8 bytes lose their
    // trailing zero bytes too (0.0 is stored with none).
    if (!sizedAtMost(*seq, 8, TagSeq, why) || !sizedAtMost(*at, 8, TagAt, why) ||
        !sizedAtMost(*channel, 2, TagChannel, why) || !sizedAtMost(*value, 8, TagValue, why)) {
      return false;
    }
    if (!source->text()) {
      why = "field " + std::to_string(TagSource) + " is not text";
      return false;
    }
    unsigned long long seqValue = 0;
    unsigned short channelValue = 0;
    seq->read(seqValue);
    at->read(r.at);
    source->read(r.source);
    channel->read(channelValue);
    value->read(r.value);
    r.seq = seqValue;
    r.channel = channelValue;

    zek::nbr::ValueBase const* h = rec.get(TagHistory);
    if (!h || h->simple()) {
      why = h ? "history is not a complex value" : "history is missing";
      return false;
    }
    for (auto const& item : static_cast<zek::nbr::ComplexValue const&>(*h)) {
      if (!item.value->simple()) {
        why = "history entry " + std::to_string(item.tag) + " is not a simple value";
        return false;
      }
      auto const& s = static_cast<zek::nbr::SimpleValue const&>(*item.value);
      if (!sizedAtMost(s, 4, item.tag, why)) return false;
      zek::Ulong entry;
      s.read(entry);
      r.history.push_back(entry.value());
    }
    out = std::move(r);
    return true;
  } catch (std::exception const& e) {
    // The decoder refuses some malformed input with an exception (already
    // reported to the library's log); for the caller it is one more bad record.
    why = e.what();
    return false;
  }
}

std::string dumpRecord(zek::istr bytes) {
  std::ostringstream os;
  try {
    zek::nbr::InputStream in(bytes);
    zek::dumper d(os, false);
    in.dump(d);
  } catch (std::exception const& e) {
    os << "undecodable record: " << e.what();
  }
  return os.str();
}

}  // namespace sample
