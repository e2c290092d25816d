// The crash reports: MLC_Entry's counted activation, the file names, the
// exception record and its stack walk.  The platform half (signals, the
// alternate stack, libdw, plain file calls) is src/zek/os/crash_*.
//
// Everything from onFault on runs inside the fault handler: fixed buffers,
// plain system calls through the os layer, a spin lock for the walker; the
// only allocation is libdw's inside the walk, which a watchdog (SIGALRM)
// bounds.
#include "zek/mlc/crash_report.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "../base/hex_digits.h"
#include "../os/crash_os.h"
#include "../os/log_file_os.h"
#include "zek/log/log_factory.h"
#include "zek/log/logger.h"
#include "zek/mlc/mlc_entry.h"

namespace zek {
namespace crash {
namespace {

// The executable path is read into a buffer 32 bytes shorter than this, so the longest suffix,
// ".mem.xml-leaks" with 14 characters and its NUL, still fits after a path that fills that buffer.
std::size_t const kNameSize = 4096 + 32;
char const kDefaultLeakLog[] = "\\mem-leaks.xml-leaks";

// Process-wide state.  Changed on the application's start-up and shut-down
// paths; the handler only reads it.
unsigned int g_entries = 0;
bool g_activated = false;  // the last first entry did initialise
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_filterInstalled{false};
unsigned int g_initialisations = 0;
unsigned int g_shutdowns = 0;
char g_exceptionLog[kNameSize] = "\\exceptions.log";
char g_leakLogComputed[kNameSize] = "\\mem-leaks.xml-leaks";
char g_leakLog[kNameSize] = "";  // the activation's copy
// Permits one late attempt to load the walker from inside a walk. It is never set back to true, so
// a walk after shutdown() does not reopen the symbol session once an earlier walk has run.
bool g_firstWalk = true;
bool g_symbolsReady = false;
unsigned long g_walkCounter = 0;
std::atomic_flag g_walkerLock = ATOMIC_FLAG_INIT;

// Spins until the flag is free and releases it at scope end. It is not recursive: a thread that
// holds it must not take it again.
struct WalkerLock {
  WalkerLock() {
    while (g_walkerLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~WalkerLock() { g_walkerLock.clear(std::memory_order_release); }
};

// Joins a and b in dst, all or nothing. With size 10, "abc" and ".log" need 8 bytes and are
// copied; "abcdef" and ".log" need 11 and leave dst untouched. The second copy takes b's NUL
// along.
void copyText(char* dst, std::size_t size, char const* a, char const* b = "") {
  std::size_t const na = std::strlen(a), nb = std::strlen(b);
  if (na + nb + 1 > size) return;  // keeps the previous name
  std::memcpy(dst, a, na);
  std::memcpy(dst + na, b, nb + 1);
}

// The two file names next to the executable.
void computeNames() {
  char exe[kNameSize - 32];
  if (os::crashExecutablePath(exe, sizeof exe)) {
    copyText(g_exceptionLog, sizeof g_exceptionLog, exe, ".exp.xml");
    copyText(g_leakLogComputed, sizeof g_leakLogComputed, exe, ".mem.xml-leaks");
  } else {
    copyText(g_leakLogComputed, sizeof g_leakLogComputed, kDefaultLeakLog);
  }
}

// Formats into a fixed buffer and hands full buffers to a descriptor (or
// keeps them, for fd -1).  No allocation, no locale, no stdio.
class Out {
 public:
  explicit Out(int fd) : fd_(fd) {}
  ~Out() { flush(); }
  Out(Out const&) = delete;
  Out& operator=(Out const&) = delete;

  Out& put(char c) {
    if (n_ >= kCapacity) flush();
    if (n_ < kCapacity) buf_[n_++] = c;
    return *this;
  }
  Out& str(char const* s) {
    while (s && *s) put(*s++);
    return *this;
  }
  Out& hex(unsigned long long v, int digits, bool upper) {
    char tmp[16];
    for (int i = digits - 1; i >= 0; --i) {
      tmp[i] = detail::hexDigit(static_cast<unsigned>(v & 0xF), upper);
      v >>= 4;
    }
    for (int i = 0; i < digits; ++i) put(tmp[i]);
    return *this;
  }
  Out& udec(unsigned long long v) {
    char tmp[24];
    int i = 0;
    do {
      tmp[i++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (i) put(tmp[--i]);
    return *this;
  }
  Out& dec(long long v) {
    if (v < 0) {
      put('-');
      return udec(0ull - static_cast<unsigned long long>(v));
    }
    return udec(static_cast<unsigned long long>(v));
  }
  Out& plus(long long v) {  // "%+ld"
    if (v >= 0) put('+');
    return dec(v);
  }
  Out& dec2(int v) {
    put(static_cast<char>('0' + (v / 10) % 10));
    return put(static_cast<char>('0' + v % 10));
  }
  Out& xml(char const* s) {
    for (; s && *s; ++s) {
      switch (*s) {
        case '"':
          str("&quot;");
          break;
        case '&':
          str("&amp;");
          break;
        case '\'':
          str("&apos;");
          break;
        case '<':
          str("&lt;");
          break;
        case '>':
          str("&gt;");
          break;
        default:
          put(*s);
      }
    }
    return *this;
  }
  void flush() {
    if (fd_ < 0 || n_ == 0) return;
    os::crashWriteAll(fd_, buf_, n_);
    n_ = 0;
  }
  // The text kept by an Out on fd -1, NUL-terminated.
  char const* text() {
    buf_[n_ < kCapacity ? n_ : kCapacity] = '\0';
    return buf_;
  }

 private:
  static constexpr std::size_t kCapacity = 2047;
  int fd_;
  std::size_t n_ = 0;
  char buf_[kCapacity + 1] = {};
};

// Loads the walker's library part (the symbolisation session).
void loadWalker() {
  // Zero means success. On an error g_initialised stays false, so a later activation tries again.
  unsigned long const err = os::crashSymbolsOpen();
  if (err != 0) {
    Out o(os::kCrashStdout);
    o.str("dwfl_begin(): dwfl_errno = ").udec(err).put('\n');
    return;
  }
  g_initialised.store(true);
  ++g_initialisations;
}

void onFault(os::CrashFault const& f);

void installFilter() {
  if (g_filterInstalled.load()) return;
  os::crashInstallHandler(&onFault);
  g_filterInstalled.store(true);
}

void initialise() {
  // The names come before the handler, which reads g_exceptionLog as soon as a fault arrives.
  computeNames();
  installFilter();
  if (g_initialised.load()) return;
  copyText(g_leakLog, sizeof g_leakLog, g_leakLogComputed);
  loadWalker();
}

void shutdown() {
  if (g_initialised.load()) {
    // Taking the walker's lock keeps the session from being closed under a walk that holds it.
    // Clearing g_symbolsReady makes the next session load its modules afresh.
    WalkerLock lock;
    g_initialised.store(false);
    os::crashSymbolsClose();
    g_symbolsReady = false;
    ++g_shutdowns;
  }
  g_leakLog[0] = '\0';
  if (g_filterInstalled.load()) {
    os::crashRemoveHandler();
    g_filterInstalled.store(false);
  }
}

bool mlcOn() { return logger_factory::instance("ZEK").mlcOn(); }

struct FrameWriter {
  Out* out;
  unsigned int index;
};

void writeFrame(os::CrashFrame const& f, void* arg) {
  FrameWriter* w = static_cast<FrameWriter*>(arg);
  Out& o = *w->out;
  // The index advances before the pc test, so a frame with a zero pc also counts as the first.
  bool const first = w->index++ == 0;
  if (f.pc == 0) {
    o.str("<STACKENTRY decl=\"(-nosymbols- PC == 0)\"/>\n");
    return;
  }
  bool opened = false;
  // The tag is begun only when there is something to put in it: a frame with neither usable line
  // data nor a module writes nothing. An offset of 18 appears as decl_offset="+18".
  auto open = [&]() {
    if (opened) return;
    opened = true;
    o.str("<STACKENTRY ").str("decl=\"").xml(f.symbol).str("\" decl_offset=\"");
    o.plus(f.symbolOffset).str("\" ");
  };
  if (f.lineState == os::CrashFrame::LineKnown) {
    open();
    o.str("srcfile=\"").xml(f.file).str("\" line=\"").udec(f.line).str("\" line_offset=\"");
    o.plus(f.lineOffset).str("\" ");
  } else if (f.lineState == os::CrashFrame::LineError && !first) {
    open();
    o.str("srcfile=\"SymGetLineFromAddr(): GetLastError = ").udec(f.lineError).str("\" ");
  } else if (f.module) {
    open();
    o.str("srcfile=\"\" ");
  }
  // Every frame with a module has opened its tag in one of the branches above, so these attributes
  // always land inside one.
  if (f.module) {
    o.str("module=\"").xml(f.module).str("\" base=\"").hex(f.moduleBase, 16, false).str("\" ");
  }
  if (opened) o.str("/>\n");
}

void walkStack(Out& o, void* context) {
  if (!g_initialised.load()) {
    if (g_firstWalk) {
      g_firstWalk = false;
      loadWalker();
    }
    if (!g_initialised.load()) {
      o.udec(g_walkCounter).str(": Stackwalker not initialized (or was not able to initialize)!\n");
      return;
    }
  }
  g_firstWalk = false;
  WalkerLock lock;
  ++g_walkCounter;
  // Modules are loaded once per session; while loading reports false, each later walk tries again.
  if (!g_symbolsReady) g_symbolsReady = os::crashSymbolsLoadModules();
  FrameWriter w = {&o, 0};
  os::crashWalkStack(context, kMaxFrames, &writeFrame, &w);
  o.str("\n\n");
  o.flush();
}

void writeRecord(os::CrashFault const& f) {
  int fd = os::crashOpenLog(g_exceptionLog, kRotateSize);
  bool const toStdout = fd < 0;
  if (toStdout) fd = os::kCrashStdout;
  {
    // The inner block ends o, whose destructor flushes the closing tag, before the descriptor is
    // closed.
    Out o(fd);
    os::CrashTime t;
    os::crashLocalTime(t);
    o.str("<EXCEPTION code=\"").hex(f.code, 8, true).str("\" addr=\"").hex(f.address, 16, true);
    o.str("\" ");
    o.str("date=\"").dec2(t.month).put('/').dec2(t.day).put('/').dec2(t.year % 100).str("\" ");
    o.str("time=\"").dec2(t.hour).put(':').dec2(t.minute).put(':').dec2(t.second).str("\" ");
    o.str("code_desc=\"").str(codeName(f.code)).str("\" more_desc=\"");
    // The address detail is added only for an access violation with a known access kind: 0 is a
    // read, a positive value a write, a negative one leaves more_desc empty.
    if (f.code == 0xC0000005u && f.access >= 0) {
      o.str(f.access == 0 ? " read attempt to address 0x" : " write attempt to address 0x");
      o.hex(f.accessAddress, 16, true).put(' ');
    }
    o.str("\">\n");
    // Written out before the walk, so the record's head is already handed over if the walk does
    // not finish.
    o.flush();
    walkStack(o, f.context);
    o.str("</EXCEPTION>\n");
  }
  os::crashClose(fd);
}

// The longest a crash record may take before the process ends without the
// rest of it (a stack walk that waits on an allocator lock the fault left
// held never finishes).
unsigned int const kRecordSeconds = 20;

void onFault(os::CrashFault const& f) {
  os::crashWatchdog(f.signal, kRecordSeconds);
  // The loggers' cached records first: they tell what led to the fault.
  os::logFileRunFatalHook();
  writeRecord(f);
  Out text(-1);
  text.str("*** Unhandled Exception!\n   ExpCode: 0x").hex(f.code, 8, true);
  text.str("\n   ExpFlags: ").dec(f.flags);
  text.str("\n   ExpAddress: 0x").hex(f.address, 16, true).str("\n   Please report!");
  os::crashFatalExit(f.signal, text.text());
}

}  // namespace

char const* codeName(unsigned int code) {
  switch (code) {
    case 0x80000002u:
      return "DATATYPE MISALIGNMENT";
    case 0x40010005u:
      return "DBG CONTROL C ";
    case 0x80000003u:
      return "BREAKPOINT";
    case 0x80000004u:
      return "SINGLE STEP";
    case 0xC0000005u:
      return "ACCESS VIOLATION";
    case 0xC0000006u:
      return "IN PAGE ERROR";
    case 0xC000008Cu:
      return "ARRAY BOUNDS EXCEEDED";
    case 0xC000001Du:
      return "ILLEGAL INSTRUCTION";
    case 0xC0000026u:
      return "INVALID DISPOSITION";
    case 0xC0000025u:
      return "NONCONTINUABLE EXCEPTION";
    case 0xC000008Du:
      return "FLT DENORMAL OPERAND";
    case 0xC000008Eu:
      return "FLT DIVIDE BY ZERO";
    case 0xC000008Fu:
      return "FLT INEXACT RESULT";
    case 0xC0000090u:
      return "FLT INVALID OPERATION";
    case 0xC0000091u:
      return "FLT OVERFLOW";
    case 0xC0000092u:
      return "FLT STACK CHECK";
    case 0xC0000093u:
      return "FLT UNDERFLOW";
    case 0xC0000094u:
      return "INT DIVIDE BY ZERO";
    case 0xC0000095u:
      return "INT OVERFLOW";
    case 0xC0000096u:
      return "PRIV INSTRUCTION";
    case 0xC00000FDu:
      return "STACK OVERFLOW";
    default:
      return "<unkown exception>";
  }
}

std::string xmlEscape(char const* text) {
  std::string r;
  for (; text && *text; ++text) {
    switch (*text) {
      case '"':
        r += "&quot;";
        break;
      case '&':
        r += "&amp;";
        break;
      case '\'':
        r += "&apos;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      default:
        r += *text;
    }
  }
  return r;
}

bool prepareThread() { return os::crashPrepareThread(); }

unsigned int entryCount() { return g_entries; }
bool handlerInstalled() { return g_filterInstalled.load(); }
bool walkerInitialised() { return g_initialised.load(); }
unsigned int initialisations() { return g_initialisations; }
unsigned int shutdowns() { return g_shutdowns; }
std::string exceptionLogName() { return g_exceptionLog; }
std::string leakLogName() { return g_leakLog; }

}  // namespace crash

MLC_Entry::MLC_Entry() { start(); }
MLC_Entry::~MLC_Entry() { stop(); }

// The count rises even when the option is off, and the option is asked only on the step from 0 to
// 1. Switching it on while entries are open has no effect until the count has returned to 0.
void MLC_Entry::start() {
  if (++crash::g_entries == 1 && crash::mlcOn()) {
    crash::initialise();
    crash::g_activated = true;
  }
}

void MLC_Entry::stop() {
  // Without this test the unsigned count would wrap to its maximum, and the next start() would
  // bring it to 0 instead of 1 and skip the activation.
  if (crash::g_entries == 0) return;  // unbalanced stop: nothing to end
  if (--crash::g_entries != 0) return;
  // Also ends an activation whose option was switched off in between, so the
  // handler never outlives the last entry that installed it.
  if (crash::mlcOn() || crash::g_activated) {
    crash::shutdown();
    crash::g_activated = false;
  }
}

// Installs the handler without touching the entry count or loading the walker; the first walk
// loads that itself. With a handler already in place the names are left as they are.
void MLC_Entry::logExceptionOnly() {
  if (crash::g_filterInstalled.load()) return;
  crash::computeNames();
  crash::installFilter();
}

}  // namespace zek
