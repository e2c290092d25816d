// zek/timer/timer_id.h - zek::TimerId, the identifier of one armed timer.
//
// A timer slot of the timer queue is re-used over and over; the identifier
// names one use of it: the slot's index together with the slot's sequence,
// which the queue raises each time it hands the slot out.  An identifier kept
// after its timer ended therefore no longer matches the slot and is refused.
//
//   member     width    meaning
//   sequence   32 bits  the slot's use count, 0 for its first use
//   index      32 bits  the slot number, 0..ZEK_TIMER_MAX_NUM-1
//
// get() packs both into one number: the low 17 bits hold the index, the 15
// bits above them the low 15 bits of the sequence.  Comparisons compare the
// packed values.  A default identifier has both members 0xFFFFFFFF and is
// empty().  The text form is "(" index ", " sequence ")", e.g. "(3, 0)".
// A value type: copied freely, owns nothing.
//
// Code: src/zek/timer/timerQueue.cpp.
#ifndef ZEK_TIMER_TIMER_ID_H
#define ZEK_TIMER_TIMER_ID_H

#include <cstdint>
#include <iosfwd>

#include "zek/base/export.h"

namespace zek {

class dumper;

struct ZEK_API TimerId {
  static constexpr unsigned long INVALID = 0xFFFFFFFFUL;

  // Both members 0xFFFFFFFF: empty.
  TimerId() : sequence(0xFFFFFFFFu), index(0xFFFFFFFFu) {}
  // From a packed value: sequence = value >> 17, index = value & 0x1FFFF.
  explicit TimerId(unsigned long value)
      : sequence(static_cast<std::uint32_t>(value >> 17)),
        index(static_cast<std::uint32_t>(value & 0x1FFFFUL)) {}
  TimerId(unsigned long seq, unsigned long idx)
      : sequence(static_cast<std::uint32_t>(seq)), index(static_cast<std::uint32_t>(idx)) {}

  // The packed value: (index & 0x1FFFF) | (sequence << 17), 32 bits.
  unsigned long get() const {
    return static_cast<unsigned long>(static_cast<std::uint32_t>(
        (index & 0x1FFFFu) | static_cast<std::uint32_t>(sequence << 17)));
  }
  void reset() {
    sequence = 0xFFFFFFFFu;
    index = 0xFFFFFFFFu;
  }
  bool empty() const { return sequence == 0xFFFFFFFFu && index == 0xFFFFFFFFu; }

  bool operator==(TimerId const& o) const { return get() == o.get(); }
  bool operator!=(TimerId const& o) const { return get() != o.get(); }
  bool operator<(TimerId const& o) const { return get() < o.get(); }
  bool operator<=(TimerId const& o) const { return get() <= o.get(); }
  bool operator>(TimerId const& o) const { return get() > o.get(); }
  bool operator>=(TimerId const& o) const { return get() >= o.get(); }

  // The text form "(index, sequence)".
  std::ostream& dump(std::ostream& os) const;
  dumper& dump(dumper& d) const;

  std::uint32_t sequence;
  std::uint32_t index;
};

// The text form, as dump(os).
ZEK_API std::ostream& operator<<(std::ostream& os, TimerId const& id);

}  // namespace zek

#endif  // ZEK_TIMER_TIMER_ID_H
