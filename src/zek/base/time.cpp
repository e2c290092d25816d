// Time: local-time conversion, the text forms and the checked arithmetic.
#include "zek/base/time.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "../os/time_os.h"
#include "zek/base/exception.h"
#include "zek/base/throw.h"
#include "zek/log/report.h"

namespace zek {

namespace {

long long const kMicrosPerSecond = 1000000;

// The broken-down local time of the last second this thread converted, and
// its text "YYYY-MM-DD hh:mm:ss".  Constant-initialised, so reaching it
// costs no initialisation check.
struct LocalSecond {
  long long sec;
  bool known;  // sec holds a converted second (valid or not)
  bool valid;
  int fields[6];
  char head[20];
};
thread_local LocalSecond tlSecond = {0, false, false, {0, 0, 0, 0, 0, 0}, {0}};

void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// Seconds (rounded toward minus infinity) and the non-negative remainder, so
// that instants before the epoch still get a proper time of day.
void splitMicros(long long us, long long& sec, int& milli, int& micro) {
  sec = us / kMicrosPerSecond;
  long long rem = us % kMicrosPerSecond;
  if (rem < 0) {
    rem += kMicrosPerSecond;
    --sec;
  }
  milli = static_cast<int>(rem / 1000);
  micro = static_cast<int>(rem % 1000);
}

// The local time of sec, or null when it has none of four-digit year.
LocalSecond const* localSecond(long long sec) {
  LocalSecond& c = tlSecond;
  if (!c.known || c.sec != sec) {
    int f[6];
    c.valid = os::timeLocal(sec, f) && f[0] >= 0 && f[0] <= 9999;
    if (c.valid) {
      std::memcpy(c.fields, f, sizeof f);
      put2(c.head, f[0] / 100);
      put2(c.head + 2, f[0] % 100);
      c.head[4] = '-';
      put2(c.head + 5, f[1]);
      c.head[7] = '-';
      put2(c.head + 8, f[2]);
      c.head[10] = ' ';
      put2(c.head + 11, f[3]);
      c.head[13] = ':';
      put2(c.head + 14, f[4]);
      c.head[16] = ':';
      put2(c.head + 17, f[5] < 100 ? f[5] : 99);
      c.head[19] = 0;
    }
    c.sec = sec;
    c.known = true;
  }
  return c.valid ? &c : nullptr;
}

[[noreturn]] void throwInvalidInstant() {
  ZEK_THROW_AT("zek::Time::Detail::Detail", InvalidDataException);
}

// The 23 characters of the date-time text and a NUL; throws for an instant
// without local time.
void dateTimeText(long long us, char text[24]) {
  long long sec;
  int milli, micro;
  splitMicros(us, sec, milli, micro);
  LocalSecond const* c = localSecond(sec);
  if (!c) throwInvalidInstant();
  std::memcpy(text, c->head, 19);
  text[19] = '.';
  text[20] = static_cast<char>('0' + milli / 100);
  put2(text + 21, milli % 100);
  text[23] = 0;
}

// Copies at most cap - 1 bytes of text and a NUL into buf (nothing for a
// null buffer or capacity 0).
void putBounded(char* buf, unsigned long cap, char const* text, unsigned long n) {
  if (!buf || cap == 0) return;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(buf, text, n);
  buf[n] = 0;
}

bool isIntConversion(char c) {
  return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X' || c == 'c';
}

// printf-style formatting of the eight fields, limited to conversions that
// take an int; everything else is copied as it stands.
std::string formatFields(char const* fmt, int const f[8]) {
  std::string out;
  if (!fmt) return out;
  int next = 0;
  char const* p = fmt;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    char const* q = p + 1;
    while (*q && std::strchr("-+ #0'", *q)) ++q;
    int width = 0, precision = 0;
    while (*q >= '0' && *q <= '9' && width < 10000) width = width * 10 + (*q++ - '0');
    if (*q == '.') {
      ++q;
      while (*q >= '0' && *q <= '9' && precision < 10000) precision = precision * 10 + (*q++ - '0');
    }
    if (*q == 'h') {
      ++q;
      if (*q == 'h') ++q;
    }
    bool const ok = *q && isIntConversion(*q) && next < 8 && width < 10000 && precision < 10000;
    if (!ok) {
      // Not a conversion of ours: the text as it stands.
      char const* end = *q ? q + 1 : q;
      out.append(p, static_cast<std::size_t>(end - p));
      p = end;
      continue;
    }
    std::string conversion(p, static_cast<std::size_t>(q + 1 - p));
    char small[64];
    int const n = std::snprintf(small, sizeof small, conversion.c_str(), f[next]);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
      out.append(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
      std::string big(static_cast<std::size_t>(n) + 1, '\0');
      std::snprintf(&big[0], big.size(), conversion.c_str(), f[next]);
      out.append(big.data(), static_cast<std::size_t>(n));
    }
    ++next;
    p = q + 1;
  }
  return out;
}

char const kInvalidDateTime[] = "<INVALID DATETIME>";

}  // namespace

Time::Detail::Detail(Time const& t) {
  long long sec;
  splitMicros(t.usec_, sec, millisecond, microsecond);
  LocalSecond const* c = localSecond(sec);
  if (!c) throwInvalidInstant();
  year = c->fields[0];
  month = c->fields[1];
  day = c->fields[2];
  hour = c->fields[3];
  minute = c->fields[4];
  second = c->fields[5];
}

Time Time::now() { return Time(os::timeNowMicros()); }

Time::operator timeval() const { return os::timevalOfMicros(usec_); }

void Time::sleep() const { os::timeSleepMillis(usec_ / 1000); }

long long Time::divide(long long a, long long n) {
  if (n == 0) ZEK_THROW_MSG_AT("zek::Time::operator/", InvalidDataException, "division by zero");
  if (n == -1) return wrapSub(0, a);  // LLONG_MIN / -1 does not fit
  return a / n;
}

long long Time::fromDouble(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return LLONG_MAX;
  if (v <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(v);  // truncates toward zero
}

void Time::toDateTime(ostr out) const {
  out.clear();
  char text[24];
  try {
    dateTimeText(usec_, text);
  } catch (InvalidDataException const&) {
    std::string msg = "Invalid time: " + std::to_string(usec_);
    ZEK_LOG_ERROR_AT("zek::Time::toDateTime", msg);
    out.assign(kInvalidDateTime);
    return;
  }
  putBounded(out.buffer(), out.max_size(), text, 23);
}

String& Time::toDateTime(String& s) const {
  char buf[32];
  toDateTime(ostr(buf, sizeof buf));
  s.assign(buf, StrLenN(buf, sizeof buf));
  return s;
}

String Time::toDateTime() const {
  String s;
  toDateTime(s);
  return s;
}

void Time::format(ostr out, char const* fmt) const {
  Detail const d(*this);
  int const f[8] = {d.year,   d.month,  d.day,         d.hour,
                    d.minute, d.second, d.millisecond, d.microsecond};
  std::string const text = formatFields(fmt, f);
  putBounded(out.buffer(), out.max_size(), text.data(), text.size());
}

String& Time::format(String& s, char const* fmt) const {
  char buf[32];
  buf[0] = 0;
  format(ostr(buf, sizeof buf), fmt);
  s.assign(buf, StrLenN(buf, sizeof buf));
  return s;
}

String Time::format(char const* fmt) const {
  String s;
  format(s, fmt);
  return s;
}

String Time::toDuration() const {
  char buf[48];
  char* p = buf;
  unsigned long long a = static_cast<unsigned long long>(usec_);
  if (usec_ < 0) {
    *p++ = '-';
    a = 0 - a;
  }
  unsigned long long const s = a / 1000000;
  unsigned long long const r = a % 1000000;
  unsigned long long const m = s / 60;
  unsigned long long const h = m / 60;
  unsigned long long const days = h / 24;
  if (days) p += std::snprintf(p, 24, "%llud ", days);
  p += std::snprintf(p, 16, "%02u:%02u:%02u", static_cast<unsigned>(h % 24),
                     static_cast<unsigned>(m % 60), static_cast<unsigned>(s % 60));
  if (r) {
    p += std::snprintf(p, 8, ".%03u", static_cast<unsigned>(r / 1000));
    if (r % 1000) p += std::snprintf(p, 8, "%03u", static_cast<unsigned>(r % 1000));
  }
  return String(std::string(buf, static_cast<std::size_t>(p - buf)));
}

String Time::toString() const {
  char buf[40];
  unsigned long long a = static_cast<unsigned long long>(usec_);
  if (usec_ < 0) a = 0 - a;
  int const n = std::snprintf(buf, sizeof buf, "%s%llu.%06u", usec_ < 0 ? "-" : "", a / 1000000,
                              static_cast<unsigned>(a % 1000000));
  return String(std::string(buf, static_cast<std::size_t>(n)));
}

std::ostream& operator<<(std::ostream& os, Time const& t) { return os << t.toDuration(); }

}  // namespace zek
