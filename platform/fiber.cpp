// The shared process stack, the scheduler-side and fiber-side halves of the
// switch (the register work is in fiber_<arch>.S), the slice copies and the
// guard-page overflow report. Under AddressSanitizer every switch is announced
// and the slices are copied by uninstrumented code.
#include "platform/fiber.h"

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

constexpr size_t FIB_ALTSTACK_SIZE = 65536;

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
static void (*fibOverflowReport)();
static struct sigaction fibPreviousSegv;

#if FIB_ASAN
static void* fibSchedulerFake;
static const void* fibMainBottom;   // the scheduler's stack, learnt on entry
static size_t fibMainSize;
#endif

/*---------------------------------------------------------------------------*/
// Overflow report

static void FIB_WriteStderr(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= (size_t)n;
  }
}

static void FIB_SegvHandler(int sig, siginfo_t* info, void* uctx) {
  uint8_t* addr = (uint8_t*)info->si_addr;
  if (fibMapping && addr >= fibMapping && addr < fibMapping + FIB_GUARD_SIZE) {
    FIB_WriteStderr("FATAL: process stack overflow (the shared process stack of 1 MiB is full)\n");
    if (fibOverflowReport) fibOverflowReport();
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
  // The handler must not run on the overflowed stack. Keep an alternate
  // stack that is already set and large enough (the sanitizer sets one).
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0) return false;
  if ((current.ss_flags & SS_DISABLE) || current.ss_size < FIB_ALTSTACK_SIZE) {
    void* mem = mmap(nullptr, FIB_ALTSTACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t alt{};
    alt.ss_sp = mem;
    alt.ss_size = FIB_ALTSTACK_SIZE;
    if (sigaltstack(&alt, nullptr) != 0) return false;
  }
  struct sigaction action{};
  action.sa_sigaction = FIB_SegvHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGSEGV, &action, &fibPreviousSegv) == 0;
}

void FIB_SetOverflowReport(void (*report)()) { fibOverflowReport = report; }

/*---------------------------------------------------------------------------*/
// The stack

bool FIB_Init() {
  if (fibMapping) return true;
  size_t total = FIB_GUARD_SIZE + FIB_STACK_SIZE;
  void* mem = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) return false;
  uint8_t* bytes = (uint8_t*)mem;
  if (mprotect(bytes, FIB_GUARD_SIZE, PROT_NONE) != 0) {
    munmap(mem, total);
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
#if FIB_ASAN
  __sanitizer_start_switch_fiber(&fibSchedulerFake, fibBase, FIB_STACK_SIZE);
#endif
  fib_switch(&fibScheduler, context);
  return FIB_Return();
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
