// The shared process stack, the scheduler-side and fiber-side halves of the
// switch (the register work is in fiber_<arch>.S), the slice copies and the
// guard-page overflow report. Each fiber has its own C++ exception state,
// swapped with the switch. Under AddressSanitizer every switch is announced
// and the slices are copied by uninstrumented code.
#include "platform/fiber.h"

#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(ZEMBROLA_ASAN) || defined(__SANITIZE_ADDRESS__)
#define FIB_ASAN 1
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#else
#define FIB_ASAN 0
#endif

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the process switch exists for x86-64 and AArch64 only"
#endif

extern "C" {
void fib_switch(FIB_Context* from, const FIB_Context* to);
void fib_start(FIB_Context* from, void* sp, void (*entry)(void*), void* arg);
}

static_assert(offsetof(FIB_Context, sp) == 0 && offsetof(FIB_Context, pc) == 8 &&
                  offsetof(FIB_Context, saved) == 16 && sizeof(((FIB_Context*)0)->saved) >= 160,
              "the assembly relies on this layout");

constexpr size_t FIB_ALTSTACK_SIZE = 262144;      // the sanitizer's report runs on it too
constexpr size_t FIB_ALTSTACK_GUARD_SIZE = 65536;
constexpr size_t FIB_REPORT_MAX = 1024;

// One mapping, from low to high: the guard, the shared stack, the signal
// stack's guard, the signal stack. Stacks grow down: an overflow of either
// meets its own guard, and the signal stack lies above everything a process
// frame can reach.
constexpr size_t FIB_MAPPING_SIZE = FIB_GUARD_SIZE + FIB_STACK_SIZE + FIB_ALTSTACK_GUARD_SIZE + FIB_ALTSTACK_SIZE;

static uint8_t* fibMapping;   // guard, then the stack block
static uint8_t* fibBase;      // lowest byte of the block
static uint8_t* fibTop;       // block end - FIB_TOP_RESERVE
static FIB_Context fibScheduler;   // where yields and exits return to
static FIB_Context fibDead;        // scratch for a fiber that leaves for good
static FIB_Context* fibParkedIn;   // context of the last yield or exit
static FIB_Outcome fibOutcome;
static bool fibInside;
static void (*fibEntry)(void*);
static void* fibArg;
static char fibReport[FIB_REPORT_MAX];
static size_t fibReportLength;
static int (*fibReportDescriptor)();
static struct sigaction fibPreviousSegv;

// The C++ runtime keeps the exceptions being handled per thread, in a record
// that starts with the chain of caught exceptions and the count of uncaught
// ones (the same start in libstdc++ and libc++abi). Fibers share the thread,
// so each one's part of that record is swapped in and out with the switch.
struct FIB_EhGlobals {
  void*        caught;
  unsigned int uncaught;
};
static FIB_EhGlobals fibSchedulerEh;   // the scheduler's, while a fiber runs

static FIB_EhGlobals* FIB_Eh() { return reinterpret_cast<FIB_EhGlobals*>(abi::__cxa_get_globals()); }

#if FIB_ASAN
static void* fibSchedulerFake;
static const void* fibMainBottom;   // the scheduler's stack, learnt on entry
static size_t fibMainSize;
#endif

/*---------------------------------------------------------------------------*/
// Overflow report

// Only write() here: it runs inside the signal handler.
static void FIB_WriteAll(int fd, const char* text, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= (size_t)n;
  }
}

static void FIB_WriteStderr(const char* text) { FIB_WriteAll(2, text, strlen(text)); }

static void FIB_SegvHandler(int sig, siginfo_t* info, void* uctx) {
  uint8_t* addr = (uint8_t*)info->si_addr;
  if (fibMapping && addr >= fibMapping && addr < fibMapping + FIB_GUARD_SIZE) {
    FIB_WriteStderr("FATAL: process stack overflow (the shared process stack of 1 MiB is full)\n");
    if (fibReportLength > 0) {
      FIB_WriteAll(2, fibReport, fibReportLength);
      const int fd = fibReportDescriptor ? fibReportDescriptor() : -1;
      if (fd >= 0 && fd != 2) FIB_WriteAll(fd, fibReport, fibReportLength);
    }
    _exit(FIB_OVERFLOW_EXIT_CODE);
  }
  // Not ours: hand it on as if we had never been installed.
  if (fibPreviousSegv.sa_flags & SA_SIGINFO) {
    if (fibPreviousSegv.sa_sigaction) {
      fibPreviousSegv.sa_sigaction(sig, info, uctx);
      return;
    }
  } else if (fibPreviousSegv.sa_handler != SIG_DFL && fibPreviousSegv.sa_handler != SIG_IGN) {
    fibPreviousSegv.sa_handler(sig);
    return;
  }
  // Default action: restore it; the faulting instruction runs again and ends the program.
  signal(sig, SIG_DFL);
}

static bool FIB_InstallOverflowHandler() {
  // The handler must not run on the overflowed stack: it gets the signal
  // stack of our own mapping (replacing any other, such as the sanitizer's,
  // which may lie where a large process frame could reach).
  stack_t alt{};
  alt.ss_sp = fibMapping + FIB_GUARD_SIZE + FIB_STACK_SIZE + FIB_ALTSTACK_GUARD_SIZE;
  alt.ss_size = FIB_ALTSTACK_SIZE;
  if (sigaltstack(&alt, nullptr) != 0) return false;
  struct sigaction action{};
  action.sa_sigaction = FIB_SegvHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGSEGV, &action, &fibPreviousSegv) == 0;
}

void FIB_SetOverflowReport(const char* text, int (*descriptor)()) {
  fibReportLength = 0;
  if (text) {
    fibReportLength = strnlen(text, FIB_REPORT_MAX);
    memcpy(fibReport, text, fibReportLength);
  }
  fibReportDescriptor = descriptor;
}

/*---------------------------------------------------------------------------*/
// The stack

bool FIB_Init() {
  if (fibMapping) return true;
  void* mem = mmap(nullptr, FIB_MAPPING_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (mem == MAP_FAILED) return false;
  uint8_t* bytes = (uint8_t*)mem;
  if (mprotect(bytes, FIB_GUARD_SIZE, PROT_NONE) != 0 ||
      mprotect(bytes + FIB_GUARD_SIZE + FIB_STACK_SIZE, FIB_ALTSTACK_GUARD_SIZE, PROT_NONE) != 0) {
    munmap(mem, FIB_MAPPING_SIZE);
    return false;
  }
  fibMapping = bytes;
  fibBase = bytes + FIB_GUARD_SIZE;
  fibTop = fibBase + FIB_STACK_SIZE - FIB_TOP_RESERVE;
  FIB_InstallOverflowHandler();   // without it an overflow still stops at the guard
  return true;
}

uint8_t* FIB_StackTop() { return fibTop; }
uint8_t* FIB_StackBase() { return fibBase; }
bool FIB_InFiber() { return fibInside; }

size_t FIB_SliceSize(const FIB_Context* context) {
  uint8_t* sp = (uint8_t*)context->sp;
  if (!fibTop || sp < fibBase || sp > fibTop) return 0;
  return (size_t)(fibTop - sp);
}

// The slice holds other frames' redzones, so the sanitizer must not check the
// copy; the byte loop must not become a (checked) memcpy call either.
#if FIB_ASAN
__attribute__((no_sanitize_address, noinline, optimize("no-tree-loop-distribute-patterns")))
static void FIB_CopyRaw(uint8_t* dst, const uint8_t* src, size_t size) {
  for (size_t i = 0; i < size; i++) dst[i] = src[i];
}
#else
static void FIB_CopyRaw(uint8_t* dst, const uint8_t* src, size_t size) { memcpy(dst, src, size); }
#endif

void FIB_SaveSlice(void* dst, const FIB_Context* context) {
  size_t size = FIB_SliceSize(context);
  if (size) FIB_CopyRaw((uint8_t*)dst, fibTop - size, size);
}

void FIB_RestoreSlice(const void* src, size_t size) {
  if (!fibTop || size > (size_t)(fibTop - fibBase)) return;
  FIB_CopyRaw(fibTop - size, (const uint8_t*)src, size);
#if FIB_ASAN
  // Its shadow still describes whichever fiber used these bytes last.
  __asan_unpoison_memory_region(fibTop - size, size);
#endif
}

/*---------------------------------------------------------------------------*/
// Scheduler side

// Ends every exception the running thread's record says is being handled.
static void FIB_EndCatches() {
  for (int i = 0; i < 10000 && FIB_Eh()->caught; i++) abi::__cxa_end_catch();
}

// Into a fiber: the scheduler's exception state aside, the fiber's in.
static void FIB_SwapInExceptions(FIB_Context* context) {
  FIB_EhGlobals* eh = FIB_Eh();
  fibSchedulerEh = *eh;
  eh->caught = context ? context->caughtExceptions : nullptr;
  eh->uncaught = context ? context->uncaughtExceptions : 0;
  if (context) {
    context->caughtExceptions = nullptr;   // the record holds them now
    context->uncaughtExceptions = 0;
  }
}

// Back from a fiber: a parked one keeps its exception state in its context;
// one that is gone has its exceptions ended. The scheduler's comes back.
static void FIB_SwapOutExceptions(FIB_Context* parked) {
  FIB_EhGlobals* eh = FIB_Eh();
  if (parked) {
    parked->caughtExceptions = eh->caught;
    parked->uncaughtExceptions = eh->uncaught;
  } else {
    FIB_EndCatches();
  }
  *eh = fibSchedulerEh;
}

static FIB_Outcome FIB_Return() {
#if FIB_ASAN
  __sanitizer_finish_switch_fiber(fibSchedulerFake, nullptr, nullptr);
  // The frames the fiber left behind keep their poison; the next fiber to
  // use these addresses must not trip over it.
  if (fibParkedIn) {
    size_t size = FIB_SliceSize(fibParkedIn);
    if (size) __asan_unpoison_memory_region(fibTop - size, size);
  }
#endif
  FIB_SwapOutExceptions(fibOutcome == FIB_YIELDED ? fibParkedIn : nullptr);
  fibInside = false;
  return fibOutcome;
}

// The fiber is done: back to the scheduler for good, its stack abandoned.
[[noreturn]] static void FIB_Leave(FIB_Outcome outcome) {
  fibOutcome = outcome;
  fibParkedIn = &fibDead;
#if FIB_ASAN
  __sanitizer_start_switch_fiber(nullptr, fibMainBottom, fibMainSize);
#endif
  fib_switch(&fibDead, &fibScheduler);
  __builtin_unreachable();
}

static void FIB_EntryThunk(void*) {
#if FIB_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &fibMainBottom, &fibMainSize);
#endif
  fibEntry(fibArg);
  FIB_Leave(FIB_RETURNED);
}

FIB_Outcome FIB_Start(FIB_Context* context, void (*entry)(void*), void* arg) {
  if (fibInside || !FIB_Init()) return FIB_EXITED;
  memset(context, 0, sizeof *context);
  fibEntry = entry;
  fibArg = arg;
  fibInside = true;
  fibParkedIn = nullptr;
  FIB_SwapInExceptions(nullptr);   // a new fiber handles nothing yet
  uint8_t* sp = (uint8_t*)((uintptr_t)fibTop & ~(uintptr_t)15);
#if FIB_ASAN
  __sanitizer_start_switch_fiber(&fibSchedulerFake, fibBase, FIB_STACK_SIZE);
#endif
  fib_start(&fibScheduler, sp, FIB_EntryThunk, nullptr);
  return FIB_Return();
}

FIB_Outcome FIB_Resume(FIB_Context* context) {
  if (fibInside || !fibTop || !context->pc || FIB_SliceSize(context) == 0) return FIB_EXITED;
  fibInside = true;
  fibParkedIn = nullptr;
  FIB_SwapInExceptions(context);
#if FIB_ASAN
  __sanitizer_start_switch_fiber(&fibSchedulerFake, fibBase, FIB_STACK_SIZE);
#endif
  fib_switch(&fibScheduler, context);
  return FIB_Return();
}

void FIB_Discard(FIB_Context* context) {
  if (!context || fibInside) return;
  if (context->caughtExceptions || context->uncaughtExceptions) {
    FIB_SwapInExceptions(context);
    FIB_SwapOutExceptions(nullptr);
  }
#if FIB_ASAN
  if (context->sanitizerFake) {
    // Enter the parked fiber's sanitizer state and leave it for good, as a
    // fiber that ends does, without touching any stack: the sanitizer frees
    // the fake stack of a fiber left that way.
    void* schedulerFake = nullptr;
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_start_switch_fiber(&schedulerFake, fibMainBottom, fibMainSize);
    __sanitizer_finish_switch_fiber(context->sanitizerFake, &bottom, &size);
    __sanitizer_start_switch_fiber(nullptr, bottom, size);
    __sanitizer_finish_switch_fiber(schedulerFake, nullptr, nullptr);
    context->sanitizerFake = nullptr;
  }
#endif
}

/*---------------------------------------------------------------------------*/
// Fiber side

void FIB_Yield(FIB_Context* context) {
  if (!fibInside) return;
  fibOutcome = FIB_YIELDED;
  fibParkedIn = context;
#if FIB_ASAN
  __sanitizer_start_switch_fiber(&context->sanitizerFake, fibMainBottom, fibMainSize);
#endif
  fib_switch(context, &fibScheduler);
  // Resumed: the scheduler has put our slice back.
#if FIB_ASAN
  __sanitizer_finish_switch_fiber(context->sanitizerFake, &fibMainBottom, &fibMainSize);
  context->sanitizerFake = nullptr;   // current again: nothing parked to free
#endif
}

void FIB_Exit() {
  if (!fibInside) {
    // No scheduler waits for us: there is nowhere safe to go.
    FIB_WriteStderr("FATAL: FIB_Exit outside a fiber\n");
    abort();
  }
  FIB_Leave(FIB_EXITED);
}
