// Written as a caller would: a record with a literal format and its
// arguments (FORMAT_CALL, given by compile_check.sh).  A mistake in the
// format must not compile, and the compiler must name it.
#include "zek/log/log_format.h"

int main() {
  zek::logger log;
  char const* runtime = "{0} {1} {:q}";
  char filled[16] = "{0} {1}";  // a char array written at run time
  filled[0] = '{';
  (void)runtime;
  (void)filled;
  FORMAT_CALL;
  return 0;
}
