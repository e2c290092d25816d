// Time: arithmetic and truncation, the text forms, local-time conversion,
// Stopwatch and TimeCounter.
#include "zek/base/time.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "zek/base/exception.h"
#include "zek/base/stopwatch.h"
#include "zek/base/time_counter.h"
#include "zek/log/dumper.h"

namespace zek {
namespace {

// Runs the test in a fixed time zone so that local times are known.
class TimeInZone : public ::testing::Test {
 protected:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid afterwards. localtime_r need not look at TZ by itself, so tzset has to
  // follow the change.
  void SetUp() override {
    char const* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // TZ belongs to the whole process, so it is put back for the tests that run later. A variable
  // that was not set before is removed again, since an empty TZ is not the same as none. The final
  // tzset makes the restored zone take effect.
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Tells an unset TZ from one set to an empty string; oldTz_ is empty in both cases.
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST(Time, ConstructionAndTruncationTowardZero) {
  EXPECT_EQ(0, Time().toMicroSeconds());
  EXPECT_EQ(3000000, Time::seconds(3).toMicroSeconds());
  // Dividing a Time by a Time gives a plain ratio as a double, here 3 s / 1.5 s.
  EXPECT_EQ(2.0, Time::seconds(3) / Time::milliSeconds(1500));
  EXPECT_EQ(1, Time::milliSeconds(1500).toSeconds());
  // -1.5 s becomes -1, not -2 as rounding down would give. The next line does the same for -1.999
  // ms.
  EXPECT_EQ(-1, (-Time::milliSeconds(1500)).toSeconds());
  EXPECT_EQ(-1, Time::microSeconds(-1999).toMilliSeconds());
  EXPECT_DOUBLE_EQ(1.5, Time::milliSeconds(1500).toSecondsDouble());
  EXPECT_DOUBLE_EQ(1500.0, Time::milliSeconds(1500).toMilliSecondsDouble());
  EXPECT_DOUBLE_EQ(7.0, Time::microSeconds(7).toMicroSecondsDouble());

  // The conversion to timeval splits the count into whole seconds and the remaining microseconds:
  // 3000042 is 3 s and 42 us.
  timeval tv = Time::microSeconds(3000042);
  EXPECT_EQ(3, tv.tv_sec);
  EXPECT_EQ(42, tv.tv_usec);
}

TEST(Time, Arithmetic) {
  Time t = Time::seconds(10);
  EXPECT_EQ(Time::seconds(12), t + Time::seconds(2));
  EXPECT_EQ(Time::seconds(8), t - Time::seconds(2));
  EXPECT_EQ(Time::seconds(30), t * 3);
  EXPECT_EQ(Time::seconds(30), t * 3LL);
  EXPECT_EQ(Time::microSeconds(3333333), t / 3);
  // The minus applies to t first, so -10000000 is divided by 3 and the fraction is dropped toward
  // zero.
  EXPECT_EQ(Time::microSeconds(-3333333), -t / 3LL);
  EXPECT_EQ(Time::microSeconds(3333333), t / 3.0);  // truncated toward zero
  EXPECT_EQ(Time::microSeconds(-2500000), t * -0.25);
  // Worked through: 10 s + 1 s - 0.5 s is 10.5 s, times 2 is 21 s, divided by 3 is 7 s. The double
  // steps below then give 10.5 s and, divided by 0.5, 21 s.
  Time u = t;
  u += Time::seconds(1);
  u -= Time::milliSeconds(500);
  u *= 2;
  u /= 3LL;
  EXPECT_EQ(Time::seconds(7), u);
  u *= 1.5;
  u /= 0.5;
  EXPECT_EQ(Time::seconds(21), u);
  EXPECT_TRUE(Time::seconds(-1) < Time());
  EXPECT_TRUE(Time() <= Time());
  EXPECT_TRUE(Time::seconds(1) > Time::milliSeconds(999));
  EXPECT_TRUE(Time::seconds(1) >= Time::milliSeconds(1000));
  EXPECT_TRUE(Time::seconds(1) != Time::milliSeconds(999));

  // Out-of-range results: wrapping for integers, saturation for doubles, a
  // clear error for an integer division by zero.
  Time const maxT = Time::microSeconds(LLONG_MAX);
  EXPECT_EQ(LLONG_MIN, (maxT + Time::microSeconds(1)).toMicroSeconds());
  // The product is about 9.2e19, and converting a double that large to long long is undefined. The
  // result has to be clamped to the limit first.
  EXPECT_EQ(LLONG_MAX, (maxT * 10.0).toMicroSeconds());
  EXPECT_EQ(LLONG_MIN, (maxT * -10.0).toMicroSeconds());
  // The true quotient, 2^63, is one more than a long long can hold, and the plain division can
  // trap on some processors. The expected result wraps back to LLONG_MIN.
  EXPECT_EQ(LLONG_MIN, (Time::microSeconds(LLONG_MIN) / -1).toMicroSeconds());
  EXPECT_THROW(t / 0, InvalidDataException);
  EXPECT_THROW(t /= 0LL, InvalidDataException);
}

TEST(Time, DurationText) {
  // The fraction is left out when it is zero, has three digits for whole milliseconds and six
  // otherwise. 90061000001 us is 86400 + 3600 + 60 + 1 seconds and 1 us, hence "1d
  // 01:01:01.000001". LLONG_MIN has no positive long long counterpart, so its digits cannot come
  // from simply negating it.
  struct Case {
    long long us;
    char const* text;
  } const cases[] = {
      {0, "00:00:00"},
      {1500000, "00:00:01.500"},
      {90061000001LL, "1d 01:01:01.000001"},
      {-61000000, "-00:01:01"},
      {1234, "00:00:00.001234"},
      {LLONG_MIN, "-106751991d 04:00:54.775808"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(c.text, Time::microSeconds(c.us).toDuration()) << c.us;
  }
  std::ostringstream os;
  // The stream operator writes the duration form, not the seconds form of toString: 3661 s is one
  // hour, one minute and one second.
  os << Time::seconds(3661);
  EXPECT_EQ("01:01:01", os.str());
}

TEST(Time, SecondsText) {
  EXPECT_EQ("1.234567", Time::microSeconds(1234567).toString());
  EXPECT_EQ("0.000005", Time::microSeconds(5).toString());
  EXPECT_EQ("-1.500000", Time::microSeconds(-1500000).toString());
  // The whole-second part is 0 here and carries no sign of its own, so the minus has to be written
  // separately.
  EXPECT_EQ("-0.500000", Time::microSeconds(-500000).toString());  // the sign is kept
}

TEST_F(TimeInZone, DetailAndDateTime) {
  // 2021-03-04 05:06:07.089012 UTC
  Time const t = Time::seconds(1614834367) + Time::microSeconds(89012);
  // Months count from 1, unlike tm_mon. The fraction is split in two fields: 89012 us is 89 ms and
  // 12 us.
  Time::Detail const d = t.toDetail();
  EXPECT_EQ(2021, d.year);
  EXPECT_EQ(3, d.month);
  EXPECT_EQ(4, d.day);
  EXPECT_EQ(5, d.hour);
  EXPECT_EQ(6, d.minute);
  EXPECT_EQ(7, d.second);
  EXPECT_EQ(89, d.millisecond);
  EXPECT_EQ(12, d.microsecond);
  EXPECT_EQ("2021-03-04 05:06:07.089", t.toDateTime());
  // The same second again (the cached path) with other milliseconds.
  EXPECT_EQ("2021-03-04 05:06:07.999", (t + Time::milliSeconds(910)).toDateTime());
  // 89.012 ms + 911 ms is 1000.012 ms, which carries into the next second. The text cached for :07
  // must not be used again here.
  EXPECT_EQ("2021-03-04 05:06:08.000", (t + Time::milliSeconds(911)).toDateTime());
  // Before the epoch: a proper time of day, not negative milliseconds.
  EXPECT_EQ("1969-12-31 23:59:59.500", Time::milliSeconds(-500).toDateTime());

  // Eleven bytes hold ten characters and the terminator, which is exactly the date part.
  char buf[11];
  t.toDateTime(ostr(buf, sizeof buf));  // cut to the capacity minus one
  EXPECT_STREQ("2021-03-04", buf);
  // The earlier content is replaced, not appended to, and the call also returns the text.
  String s("old");
  EXPECT_EQ("2021-03-04 05:06:07.089", t.toDateTime(s));
  EXPECT_EQ(23u, Time::now().toDateTime().size());
}

TEST_F(TimeInZone, LocalTimeFollowsTheZone) {
  // Overrides the UTC set by SetUp for this test; TearDown puts the original zone back.
  setenv("TZ", "Asia/Shanghai", 1);  // UTC+8, no daylight saving
  tzset();
  EXPECT_EQ("1970-01-01 08:00:00.000", Time().toDateTime());
}

TEST_F(TimeInZone, InstantWithoutFourDigitYearIsInvalid) {
  // This lands past the year 250000, yet at about 7.9e18 us it still fits the 64-bit count. The LL
  // keeps the multiplication from overflowing int.
  Time const far = Time::seconds(250000LL * 366 * 86400);
  EXPECT_EQ("<INVALID DATETIME>", far.toDateTime());
  // The marker fills all eight bytes and leaves no room for a terminator, so the check builds its
  // string with an explicit length. A normal date text, by contrast, is cut one short and
  // terminated.
  char small[8];
  far.toDateTime(ostr(small, sizeof small));  // assigned as ostr::assign does
  EXPECT_EQ(0, std::string(small, sizeof small).compare("<INVALID"));
  // A try block is used in place of EXPECT_THROW so that the exception's text and origin can be
  // checked too. ADD_FAILURE catches the case where nothing is thrown.
  try {
    far.toDetail();
    ADD_FAILURE();
  } catch (InvalidDataException const& e) {
    EXPECT_STREQ("InvalidDataException: InvalidDataException", e.what());
    // The reported site is the constructor of Detail, which toDetail goes through, not toDetail
    // itself.
    EXPECT_STREQ("zek::Time::Detail::Detail", e.func());
  }
  EXPECT_THROW(far.format("%d"), InvalidDataException);
}

TEST_F(TimeInZone, Format) {
  Time const t = Time::seconds(1614834367) + Time::microSeconds(89012);
  // Each integer conversion takes the next field in a fixed order: year, month, day, hour, minute,
  // second, millisecond, microsecond. Width and zero padding work as in printf.
  EXPECT_EQ("2021/03/04", t.format("%04d/%02d/%02d"));
  EXPECT_EQ("2021-03-04 05:06:07.089.012", t.format("%d-%02d-%02d %02d:%02d:%02d.%03d.%03d"));
  // Conversions that take no int are written as they stand.
  EXPECT_EQ("%s 2021 %f %n 100% 3", t.format("%s %d %f %n 100%% %d"));
  // There are eight fields, so the ninth %d has nothing to take and stays as written.
  EXPECT_EQ("2021 3 4 5 6 7 89 12 %d", t.format("%d %d %d %d %d %d %d %d %d"));
  EXPECT_EQ("x%", t.format("x%"));
  EXPECT_EQ("", t.format(nullptr));
  // The String forms hold at most 31 characters.
  String longText = t.format("%d %d %d %d %d %d %d %d abcdefghijklmnop");
  // The numbers and their spaces take 21 characters, which leaves room for ten letters.
  EXPECT_EQ(31u, longText.size());
  EXPECT_EQ("2021 3 4 5 6 7 89 12 abcdefghij", longText);
  // Six bytes hold five characters and the terminator, so "202103" loses its last digit.
  char buf[6];
  t.format(ostr(buf, sizeof buf), "%04d%02d");
  EXPECT_STREQ("20210", buf);
}

TEST(Time, NowAndSleep) {
  Time const a = Time::now();
  Time::milliSeconds(20).sleep();
  Time::microSeconds(-5).sleep();  // nothing
  Time const b = Time::now();
  // The difference is cut to whole milliseconds, so a sleep measured slightly under 20 ms reads as
  // 19.
  EXPECT_GE((b - a).toMilliSeconds(), 19);
  // now() counts from the same epoch as std::time. The two clocks are read at different moments,
  // hence the tolerance of two seconds.
  std::time_t const wall = std::time(nullptr);
  EXPECT_LE(std::llabs(b.toSeconds() - static_cast<long long>(wall)), 2);
}

TEST(Stopwatch, MeasuresBetweenStartAndStop) {
  Stopwatch w;
  // A new Stopwatch is already started, with both ends at the same instant. That is why stop()
  // below measures the sleep without a call to start().
  EXPECT_EQ(w.begin(), w.end());
  Time::milliSeconds(5).sleep();
  w.stop();
  EXPECT_GE(w.elapsed().toMilliSeconds(), 4);
  EXPECT_EQ(w.end() - w.begin(), w.elapsed());
  Stopwatch copy = w;
  // start() moves both ends, so elapsed() falls back to zero, while the copy taken before keeps
  // its own measurement.
  w.start();
  EXPECT_EQ(Time(), w.elapsed());
  EXPECT_NE(Time(), copy.elapsed());
}

TEST(TimeCounter, CountsAndDumps) {
  TimeCounter c;
  std::ostringstream empty;
  c.dump(empty);
  EXPECT_EQ("{}", empty.str());
  EXPECT_EQ(0, c.tps());
  // One call with no time spent: dividing by that time would be a division by zero, so the rate
  // has to come out as 0.
  c.go(Time());
  EXPECT_EQ(0, c.tps());  // no time yet
  TimeCounter d;
  // go() returns the counter and can be chained. Two calls of one second each make 2 calls in 2 s,
  // a rate of 1.
  d.go(Time::seconds(1)).go(Time::seconds(1));
  EXPECT_EQ(2u, d.count());
  EXPECT_EQ(1, d.tps());
  std::ostringstream os;
  d.dump(os);
  // The stream form lists count, rate and total time without names. The dumper form below adds the
  // type and a name for each field.
  EXPECT_EQ("{2, 1, \"00:00:02\"}", os.str());
  dumper full;
  d.dump(full);
  EXPECT_EQ("@zek::TimeCounter {\n    num = 2\n    tps = 1\n    cost = \"00:00:02\"\n}",
            full.str());
}

}  // namespace
}  // namespace zek
