// The sample's record codec: what one thread encodes, another decodes
// exactly; anything else is refused with a reason instead of being taken for
// a reading.
#include "record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "zek/base/scalar.h"
#include "zek/nbr/nbr.h"

namespace {

using sample::Reading;

// Copies by length, so zero bytes inside the encoded data survive.
std::string bytesOf(zek::nbr::OutputStream const& os) {
  return std::string(os.str().data(), os.str().size());
}

bool decodes(std::string const& bytes, Reading& r, std::string& why) {
  return sample::decode(zek::istr(bytes.data(), bytes.size()), r, why);
}

TEST(SampleRecord, RoundTripsEveryField) {
  struct Case {
    std::uint64_t seq;
    char const* source;
    unsigned history;
    long long usec;
  } const cases[] = {
      {0, "s", 0, 0},
      // Value 0.0: stored without any byte (trailing zero bytes are dropped).
      {400, "zero", 3, 1766059003123456LL},
      {1, "sensor.1", 4, 1766059003123456LL},
      {std::numeric_limits<std::uint64_t>::max(), "x", 1, -1},
      {(1ULL << 40) + 7, "a source with blanks, (parens) and 'quotes'", 254, 42},
  };
  for (Case const& c : cases) {
    // makeReading derives the value as seq * 0.25 - 100, so seq 400 gives exactly 0.0 and seq 0
    // gives -100. The exact comparison below holds even for the largest seq, because both sides
    // round the same way.
    Reading const sent = sample::makeReading(c.seq, c.source, c.history, zek::Time(c.usec));
    Reading got;
    std::string why;
    ASSERT_TRUE(decodes(sample::encode(sent), got, why)) << c.source << ": " << why;
    EXPECT_TRUE(got == sent) << c.source;
    EXPECT_EQ(got.value, static_cast<double>(c.seq) * 0.25 - 100.0) << c.source;
    EXPECT_EQ(got.history.size(), c.history);
  }
}

TEST(SampleRecord, RefusesWhatIsNotAReading) {
  Reading const r = sample::makeReading(5, "src", 2, zek::Time(1000));
  std::string const good = sample::encode(r);

  // Builds a record by hand in which just the field named by tag is replaced by value. Tag 0
  // leaves the history out and ignores value; TagValue still gets an empty, well-formed history,
  // so the value is the one thing that can be refused.
  auto withField = [&](unsigned char tag, auto value) {
    zek::nbr::OutputStream os;
    os.beginComplex();
    os.tag(sample::TagSeq) << static_cast<unsigned long long>(5);
    os.tag(sample::TagAt) << zek::Time(1000);
    os.tag(sample::TagSource) << zek::String("src");
    os.tag(sample::TagChannel) << static_cast<unsigned short>(5);
    if (tag == sample::TagValue) {
      os.tag(tag) << value;
    } else {
      os.tag(sample::TagValue) << 1.0;
    }
    if (tag == sample::TagHistory) {
      os.tag(tag) << value;
    } else if (tag != 0) {
      os.tag(sample::TagHistory).beginComplex();
      os.endComplex();
    }
    os.endComplex();
    return bytesOf(os);
  };
  // A string written without beginComplex is a valid encoding, but of a simple value.
  zek::nbr::OutputStream text;
  text << zek::String("not a record");

  // Each case pairs bytes with a fragment of the expected reason. The nine-byte istr can't fit an
  // eight-byte double, and the last case passes its size because its final zero byte would
  // otherwise be lost.
  struct Case {
    char const* what;
    std::string bytes;
    char const* reason;
  } const cases[] = {
      {"empty input", std::string(), "no value"},
      {"a simple value", bytesOf(text), "not a complex value"},
      {"cut inside the fields", good.substr(0, 12), "missing"},
      {"history missing", withField(0, zek::Ulong(0)), "history is missing"},
      {"history not complex", withField(sample::TagHistory, zek::Ulong(3)), "history is not"},
      {"value wider than a double", withField(sample::TagValue, zek::istr("123456789", 9)),
       "wrong type"},
      {"value written as text", withField(sample::TagValue, zek::String("1.0")), "wrong type"},
      {"length of size above 4", std::string("\xFF\x01\x28\x01\x05\x00", 6), "lengthOfSize > 4"},
  };
  for (Case const& c : cases) {
    Reading got;
    std::string why;
    EXPECT_FALSE(decodes(c.bytes, got, why)) << c.what;
    // Searching for a fragment lets the message carry more detail, while still proving that the
    // refusal came from the intended check.
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// Whatever prefix of a record arrives, decoding neither crashes nor hands
// back the whole reading before its last history entry has arrived.
TEST(SampleRecord, PrefixesNeverPassForTheWholeReading) {
  Reading const sent = sample::makeReading(77, "sensor.9", 6, zek::Time(123456789));
  std::string const bytes = sample::encode(sent);
  // The two end markers (3 bytes each) may be missing: the decoder accepts that.
  std::size_t const complete = bytes.size() - 6;
  // Covers each strict prefix, starting with the empty one.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Reading got;
    std::string why;
    bool const ok = decodes(bytes.substr(0, n), got, why);
    if (n < complete) {
      // A short prefix may decode successfully, for instance with fewer history entries; what must
      // not happen is success with a result equal to the reading sent.
      EXPECT_FALSE(ok && got == sent) << "prefix of " << n << " bytes";
    }
    if (!ok) {
      // The string is new in each round, so any text in it comes from this decode.
      EXPECT_FALSE(why.empty()) << n;
    }
  }
}

}  // namespace
