// Written as a caller would: an int literal streamed into a record.  This
// must not compile, and the compiler must say what to do instead.
#include "zek/nbr/output_stream.h"

int main() {
  zek::nbr::OutputStream o;
  o.tag(1) << INT_VALUE;
  return 0;
}
