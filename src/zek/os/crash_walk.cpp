// The stack walk of the crash record: frames unwound by libdw from the
// fault's register context (using the modules' call-frame information), and
// every frame's module, symbol, source file and line looked up by libdw.
//
// The walk only reads memory through process_vm_readv on the process itself,
// so a corrupt stack makes the read fail instead of faulting again.  libdw
// allocates; nothing else of the crash path does.
//
// libdw's line-table reader keeps large arrays on the stack (well over the
// 128 KiB of the fault handler's alternate stack), so the walk itself runs
// on a stack of its own: 1 MiB below a guard page, mapped when the session
// starts and switched to with swapcontext.  Walks are serialised by the
// caller, so one such stack serves every walk.
#include "crash_os.h"

#if defined(ZEK_HAVE_LIBDW) && ZEK_HAVE_LIBDW && defined(__x86_64__)
#define ZEK_CRASH_WALK_LIBDW 1
#endif

#include <cxxabi.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#ifdef ZEK_CRASH_WALK_LIBDW
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#endif

namespace zek {
namespace os {

#ifdef ZEK_CRASH_WALK_LIBDW

namespace {

// libdw's standard debug-information search path (the module's directory,
// its .debug subdirectory, /usr/lib/debug).
char* g_debuginfoPath = nullptr;
Dwfl_Callbacks const g_callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                    &g_debuginfoPath};
Dwfl* g_dwfl = nullptr;
bool g_attached = false;

// The walk in progress (walks are serialised by the caller's walker lock).
pid_t g_tid = 0;
Dwarf_Word g_regs[17];  // DWARF numbering of x86-64: rax rdx rcx rbx rsi rdi rbp rsp r8-r15 rip
char g_symbol[1025];

std::size_t const kWalkStackSize = 1024 * 1024;
std::size_t const kGuardSize = 4096;
void* g_walkStack = nullptr;  // guard page + stack, for the life of the process
ucontext_t g_walkContext;
ucontext_t g_callerContext;

pid_t nextThread(Dwfl*, void*, void** threadArg) {
  if (*threadArg) return 0;
  *threadArg = &g_tid;
  return g_tid;
}

bool getThread(Dwfl*, pid_t tid, void*, void** threadArg) {
  if (tid != g_tid) return false;
  *threadArg = &g_tid;
  return true;
}

bool readWord(unsigned long long addr, Dwarf_Word* out) {
  struct iovec local = {out, sizeof *out};
  struct iovec remote = {reinterpret_cast<void*>(addr), sizeof *out};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) ==
         static_cast<ssize_t>(sizeof *out);
}

bool memoryRead(Dwfl*, Dwarf_Addr addr, Dwarf_Word* result, void*) {
  return readWord(addr, result);
}

bool setInitialRegisters(Dwfl_Thread* thread, void*) {
  if (!dwfl_thread_state_registers(thread, 0, 17, g_regs)) return false;
  dwfl_thread_state_register_pc(thread, g_regs[16]);
  return true;
}

Dwfl_Thread_Callbacks const g_threadCallbacks = {nextThread,          getThread, memoryRead,
                                                 setInitialRegisters, nullptr,   nullptr};

char const* baseName(char const* path) {
  char const* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void copySymbol(char const* name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  char const* text = (status == 0 && demangled) ? demangled : name;
  std::size_t n = std::strlen(text);
  if (n > sizeof g_symbol - 1) n = sizeof g_symbol - 1;
  std::memcpy(g_symbol, text, n);
  g_symbol[n] = '\0';
  std::free(demangled);
}

// The line of addr found by scanning the module's compilation units: the
// lookup above relies on the .debug_aranges table, which clang does not
// emit by default.
bool lineFromUnits(Dwfl_Module* mod, Dwarf_Addr addr, unsigned long long pc, CrashFrame& f) {
  Dwarf_Addr bias = 0;
  Dwarf* dw = dwfl_module_getdwarf(mod, &bias);
  if (!dw) return false;
  Dwarf_Addr const rel = addr - bias;
  Dwarf_CU* cu = nullptr;
  Dwarf_Die cudie;
  while (dwarf_get_units(dw, cu, &cu, nullptr, nullptr, &cudie, nullptr) == 0) {
    if (dwarf_haspc(&cudie, rel) <= 0) continue;
    Dwarf_Line* line = dwarf_getsrc_die(&cudie, rel);
    Dwarf_Addr lineAddr = 0;
    int lineNo = 0;
    char const* file = line ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
    if (!file || dwarf_lineaddr(line, &lineAddr) != 0 || dwarf_lineno(line, &lineNo) != 0)
      return false;
    f.lineState = CrashFrame::LineKnown;
    f.file = file;
    f.line = static_cast<unsigned long>(lineNo);
    f.lineOffset = static_cast<long>(pc - (lineAddr + bias));
    return true;
  }
  return false;
}

void describe(unsigned long long pc, bool activation, CrashFrame& f) {
  f.pc = pc;
  f.symbol = "";
  f.symbolOffset = 0;
  f.lineState = CrashFrame::LineUnknown;
  f.file = "";
  f.line = 0;
  f.lineOffset = 0;
  f.lineError = 0;
  f.module = nullptr;
  f.moduleBase = 0;
  // A return address points after the call; look up the call itself.
  Dwarf_Addr const lookup = activation ? pc : pc - 1;
  Dwfl_Module* mod = dwfl_addrmodule(g_dwfl, lookup);
  if (!mod) return;
  Dwarf_Addr start = 0;
  char const* name =
      dwfl_module_info(mod, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  f.module = name ? baseName(name) : "";
  f.moduleBase = start;
  GElf_Off offset = 0;
  GElf_Sym sym;
  char const* symName = dwfl_module_addrinfo(mod, lookup, &offset, &sym, nullptr, nullptr, nullptr);
  if (symName) {
    copySymbol(symName);
    f.symbol = g_symbol;
    f.symbolOffset = static_cast<long>(offset + (pc - lookup));
  }
  if (Dwfl_Line* line = dwfl_module_getsrc(mod, lookup)) {
    Dwarf_Addr lineAddr = 0;
    int lineNo = 0;
    char const* file = dwfl_lineinfo(line, &lineAddr, &lineNo, nullptr, nullptr, nullptr);
    if (file) {
      f.lineState = CrashFrame::LineKnown;
      f.file = file;
      f.line = static_cast<unsigned long>(lineNo);
      f.lineOffset = static_cast<long>(pc - lineAddr);
      return;
    }
  }
  unsigned long const err = static_cast<unsigned long>(dwfl_errno());
  if (lineFromUnits(mod, lookup, pc, f)) return;
  // No line: an error only when the module has line information at all.
  Dwarf_Addr bias = 0;
  if (dwfl_module_getdwarf(mod, &bias) != nullptr) {
    f.lineState = CrashFrame::LineError;
    f.lineError = err;
  }
}

struct Walk {
  CrashFrameFn fn;
  void* arg;
  unsigned int left;
  bool resumed;  // the first frame starts at a return address minus one
};

int onFrame(Dwfl_Frame* state, void* arg) {
  Walk* w = static_cast<Walk*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(state, &pc, &activation)) return DWARF_CB_ABORT;
  if (w->left == 0) return DWARF_CB_ABORT;
  if (w->resumed) {
    w->resumed = false;
    pc += 1;
    activation = false;
  }
  --w->left;
  CrashFrame f;
  describe(pc, activation, f);
  w->fn(f, w->arg);
  // A return address of 0 ends the chain.
  return pc == 0 ? DWARF_CB_ABORT : DWARF_CB_OK;
}

struct PendingWalk {
  CrashFrameFn fn;
  void* arg;
  unsigned int maxFrames;
} g_pending;

void walkFromRegisters() {
  PendingWalk const p = g_pending;
  unsigned int maxFrames = p.maxFrames;
  bool resumed = false;
  if (g_regs[16] == 0) {
    // A call through a null pointer: report the frame, then go on from the
    // return address the call left on the stack.
    CrashFrame f;
    describe(0, true, f);
    p.fn(f, p.arg);
    if (--maxFrames == 0) return;
    Dwarf_Word ret = 0;
    if (!readWord(g_regs[7], &ret) || ret == 0) return;
    // Unwind from inside the call instruction: the caller's frame rules
    // there are those of the return address, and its line is the call's.
    g_regs[16] = ret - 1;
    g_regs[7] += sizeof(Dwarf_Word);
    resumed = true;
  }
  if (!g_attached) {
    // No unwinder: at least the faulting frame.
    CrashFrame f;
    if (resumed)
      describe(g_regs[16] + 1, false, f);
    else
      describe(g_regs[16], true, f);
    p.fn(f, p.arg);
    return;
  }
  g_tid = static_cast<pid_t>(::syscall(SYS_gettid));
  Walk w = {p.fn, p.arg, maxFrames, resumed};
  dwfl_getthread_frames(g_dwfl, g_tid, &onFrame, &w);
}

bool mapWalkStack() {
  if (g_walkStack) return true;
  void* p = ::mmap(nullptr, kGuardSize + kWalkStackSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  ::mprotect(p, kGuardSize, PROT_NONE);  // an overflow faults instead of corrupting
  g_walkStack = p;
  return true;
}

}  // namespace

unsigned long crashSymbolsOpen() {
  if (g_dwfl) return 0;
  if (!mapWalkStack()) return 1;
  g_dwfl = dwfl_begin(&g_callbacks);
  if (!g_dwfl) {
    int const err = dwfl_errno();
    return err ? static_cast<unsigned long>(err) : 1ul;
  }
  g_attached = false;
  return 0;
}

bool crashSymbolsOpened() { return g_dwfl != nullptr; }

void crashSymbolsClose() {
  if (!g_dwfl) return;
  dwfl_end(g_dwfl);
  g_dwfl = nullptr;
  g_attached = false;
}

bool crashSymbolsLoadModules() {
  if (!g_dwfl) return false;
  dwfl_report_begin(g_dwfl);
  int const rc = dwfl_linux_proc_report(g_dwfl, ::getpid());
  dwfl_report_end(g_dwfl, nullptr, nullptr);
  if (rc != 0) return false;
  if (!g_attached)
    g_attached = dwfl_attach_state(g_dwfl, nullptr, ::getpid(), &g_threadCallbacks, nullptr);
  return true;
}

void crashWalkStack(void* context, unsigned int maxFrames, CrashFrameFn fn, void* arg) {
  if (!g_dwfl || !context || !fn || maxFrames == 0) return;
  ucontext_t const* uc = static_cast<ucontext_t const*>(context);
  greg_t const* g = uc->uc_mcontext.gregs;
  int const order[17] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                         REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                         REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
  for (int i = 0; i < 17; ++i) g_regs[i] = static_cast<Dwarf_Word>(g[order[i]]);
  g_pending = PendingWalk{fn, arg, maxFrames};
  if (!g_walkStack || ::getcontext(&g_walkContext) != 0) return;
  g_walkContext.uc_stack.ss_sp = static_cast<char*>(g_walkStack) + kGuardSize;
  g_walkContext.uc_stack.ss_size = kWalkStackSize;
  g_walkContext.uc_link = &g_callerContext;
  ::makecontext(&g_walkContext, &walkFromRegisters, 0);
  ::swapcontext(&g_callerContext, &g_walkContext);
}

#else  // no libdw: the walker cannot start.

unsigned long crashSymbolsOpen() { return 1; }
bool crashSymbolsOpened() { return false; }
void crashSymbolsClose() {}
bool crashSymbolsLoadModules() { return false; }
void crashWalkStack(void*, unsigned int, CrashFrameFn, void*) {}

#endif

}  // namespace os
}  // namespace zek
