// zek/base/time.h - Time, the library's one representation of instants and
// durations.
//
// One signed 64-bit count of microseconds.  As an instant it counts from
// 1970-01-01 00:00:00 UTC; as a duration it is a plain length of time.  A
// value type: copied freely, no state beyond the count.
//
// Text forms:
//   toDateTime()  local time as "YYYY-MM-DD hh:mm:ss.mmm" (23 characters), or
//                 "<INVALID DATETIME>" plus an error record when the instant
//                 has no local time of four-digit year; never throws.
//   format(fmt)   the eight Detail fields (int, in order) through a
//                 printf-style format of the caller, cut at 31 characters in
//                 the String forms.
//   toDuration()  "[-][Nd ]hh:mm:ss[.mmm[uuu]]".
//   toString()    seconds "." six-digit microseconds, e.g. "1.234567".
//
// Integer arithmetic wraps at 64 bits; products and quotients with a double
// are truncated toward zero and saturate at the limits of the count.
// Division by an integer 0 throws InvalidDataException.
//
// The date-time text is the hot path of every log record: each thread keeps
// the broken-down local time of the last second it converted, so a call in
// the same second only rebuilds the milliseconds.  Thread-safe.
#ifndef ZEK_BASE_TIME_H
#define ZEK_BASE_TIME_H

#include <iosfwd>

#include "zek/base/export.h"
#include "zek/string/ostr.h"
#include "zek/string/string.h"

struct timeval;

namespace zek {

class ZEK_API Time {
 public:
  // The broken-down local time of an instant.
  struct Detail {
    int year;         // four digits
    int month;        // 1 to 12
    int day;          // 1 to 31
    int hour;         // 0 to 23
    int minute;       // 0 to 59
    int second;       // 0 to 60 (a leap second)
    int millisecond;  // 0 to 999
    int microsecond;  // 0 to 999

    Detail()
        : year(0),
          month(0),
          day(0),
          hour(0),
          minute(0),
          second(0),
          millisecond(0),
          microsecond(0) {}
    // Converts t to local time.  Throws InvalidDataException (reported, at
    // "zek::Time::Detail::Detail") when the platform cannot convert it or its
    // year has not four digits.
    explicit Detail(Time const& t);
  };

  Time() : usec_(0) {}
  explicit Time(long long microseconds) : usec_(microseconds) {}

  // The system clock as microseconds since 1970-01-01 UTC.
  static Time now();
  static Time seconds(long long n) { return Time(wrapMul(n, 1000000)); }
  static Time milliSeconds(long long n) { return Time(wrapMul(n, 1000)); }
  static Time microSeconds(long long n) { return Time(n); }

  // Integer quotients truncated toward zero.
  long long toSeconds() const { return usec_ / 1000000; }
  long long toMilliSeconds() const { return usec_ / 1000; }
  long long toMicroSeconds() const { return usec_; }
  double toSecondsDouble() const { return static_cast<double>(usec_) * 0.000001; }
  double toMilliSecondsDouble() const { return static_cast<double>(usec_) * 0.001; }
  double toMicroSecondsDouble() const { return static_cast<double>(usec_); }

  // Seconds and microseconds (quotient and remainder by 1 000 000).
  operator timeval() const;

  // Suspends the calling thread for toMilliSeconds() milliseconds (nothing
  // for a count below one millisecond).
  void sleep() const;

  Time operator-() const { return Time(wrapSub(0, usec_)); }
  Time operator+(Time const& o) const { return Time(wrapAdd(usec_, o.usec_)); }
  Time operator-(Time const& o) const { return Time(wrapSub(usec_, o.usec_)); }
  Time& operator+=(Time const& o) {
    usec_ = wrapAdd(usec_, o.usec_);
    return *this;
  }
  Time& operator-=(Time const& o) {
    usec_ = wrapSub(usec_, o.usec_);
    return *this;
  }
  Time operator*(int n) const { return Time(wrapMul(usec_, n)); }
  Time operator*(long long n) const { return Time(wrapMul(usec_, n)); }
  Time operator*(double f) const { return Time(fromDouble(static_cast<double>(usec_) * f)); }
  Time operator/(int n) const { return Time(divide(usec_, n)); }
  Time operator/(long long n) const { return Time(divide(usec_, n)); }
  Time operator/(double f) const { return Time(fromDouble(static_cast<double>(usec_) / f)); }
  Time& operator*=(int n) { return *this = *this * n; }
  Time& operator*=(long long n) { return *this = *this * n; }
  Time& operator*=(double f) { return *this = *this * f; }
  Time& operator/=(int n) { return *this = *this / n; }
  Time& operator/=(long long n) { return *this = *this / n; }
  Time& operator/=(double f) { return *this = *this / f; }
  // The ratio of the two counts.
  double operator/(Time const& o) const {
    return static_cast<double>(usec_) / static_cast<double>(o.usec_);
  }

  bool operator<(Time const& o) const { return usec_ < o.usec_; }
  bool operator<=(Time const& o) const { return usec_ <= o.usec_; }
  bool operator>(Time const& o) const { return usec_ > o.usec_; }
  bool operator>=(Time const& o) const { return usec_ >= o.usec_; }
  bool operator==(Time const& o) const { return usec_ == o.usec_; }
  bool operator!=(Time const& o) const { return usec_ != o.usec_; }

  // The local time of the instant; throws as Detail(Time) does.
  Detail toDetail() const { return Detail(*this); }

  // Clears out, then writes "YYYY-MM-DD hh:mm:ss.mmm" cut to its capacity
  // minus one and terminated.  An instant without local time gives an error
  // record "Invalid time: <count>" and the text "<INVALID DATETIME>".
  void toDateTime(ostr out) const;
  String& toDateTime(String& s) const;
  String toDateTime() const;

  // The eight Detail fields, in order, through fmt.  Only the conversions
  // d i o u x X c (with flags, width and precision) take a field; any other
  // conversion is written as it stands, so no format can read a wrong
  // argument.  The ostr form writes at most capacity - 1 characters and a
  // NUL; the String forms at most 31 characters.  Throws as toDetail().
  void format(ostr out, char const* fmt) const;
  String& format(String& s, char const* fmt) const;
  String format(char const* fmt) const;

  // "[-][Nd ]hh:mm:ss" then, for a fraction, ".mmm" and, when the
  // microseconds are not whole milliseconds, three more digits.
  String toDuration() const;
  // Seconds, ".", and the six-digit microsecond remainder ("-0.500000" for
  // half a second before the epoch).
  String toString() const;

 private:
  static long long wrapAdd(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) +
                                  static_cast<unsigned long long>(b));
  }
  static long long wrapSub(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) -
                                  static_cast<unsigned long long>(b));
  }
  static long long wrapMul(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) *
                                  static_cast<unsigned long long>(b));
  }
  static long long divide(long long a, long long n);
  static long long fromDouble(double v);

  long long usec_;
};

// Writes t.toDuration().
ZEK_API std::ostream& operator<<(std::ostream& os, Time const& t);

}  // namespace zek

#endif  // ZEK_BASE_TIME_H
