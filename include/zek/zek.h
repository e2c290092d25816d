// zek/zek.h - includes every public header of zek.
#ifndef ZEK_ZEK_H
#define ZEK_ZEK_H

#include "zek/base/site.h"
#include "zek/base/throw.h"
#include "zek/base/types.h"
#include "zek/log/report.h"
#include "zek/log/trace.h"
#include "zek/mlc/tracked.h"

#endif  // ZEK_ZEK_H
