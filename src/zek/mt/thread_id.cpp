// zek::ThreadId: its stream and dump forms.
#include "zek/mt/thread_id.h"

#include <iomanip>
#include <ostream>
#include <string>

#include "zek/log/dumper.h"
#include "zek/string/string.h"

namespace zek {

// Writes a thread id as a decimal number for dumps, keys and streams.
dumper& ThreadId::dump(dumper& d) const { return d << static_cast<unsigned int>(id_); }

void appendKey(String& out, ThreadId id) {
  out += std::to_string(static_cast<unsigned int>(id.id_));
}

// Pads to four places: 42 gives two spaces and 42, while 12345 prints whole. Flags and fill are
// restored; the width resets itself.
std::ostream& operator<<(std::ostream& os, ThreadId id) {
  std::ios_base::fmtflags const flags = os.flags();
  char const fill = os.fill(' ');
  os << std::right << std::dec << std::setw(4) << static_cast<unsigned int>(id.id_);
  os.fill(fill);
  os.flags(flags);
  return os;
}

}  // namespace zek
