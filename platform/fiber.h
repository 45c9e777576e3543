// The shared process stack and the switch between it and the scheduler:
// stackful coroutines that all start at one top and are parked by copying
// their used slice elsewhere. One thread; a switch makes no system call.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t FIB_STACK_SIZE = 1048576;   // the shared stack block
constexpr size_t FIB_TOP_RESERVE = 100;      // bytes above the top, never written by a fiber
constexpr size_t FIB_GUARD_SIZE = 65536;     // PROT_NONE below the block
constexpr int FIB_OVERFLOW_EXIT_CODE = 86;   // exit status after a stack overflow report

// Where a parked fiber continues: its stack pointer, resume address, the
// callee-saved registers and the floating-point control words; and, while it
// is parked, what of it lives off the shared stack: its C++ exception state
// (the exceptions it is handling) and the sanitizer's fake stack.
struct FIB_Context {
  void*    sp;
  void*    pc;
  uint64_t saved[20];
  void*    sanitizerFake;        // AddressSanitizer's fake-stack handle while parked
  void*    caughtExceptions;     // the runtime's chain of exceptions being handled
  uint32_t uncaughtExceptions;   // exceptions thrown and not yet caught
};

// How control came back to the scheduler from FIB_Start or FIB_Resume.
enum FIB_Outcome {
  FIB_YIELDED,    // FIB_Yield: the context holds where to continue
  FIB_EXITED,     // FIB_Exit: the fiber is gone
  FIB_RETURNED,   // the entry function returned: the fiber is gone
};

// Maps the shared stack (once; later calls only report) with a guard below
// it, and installs the overflow handler on an alternate signal stack of its
// own above the shared stack, behind a guard of its own: a process frame that
// reaches past the guard (the build probes large frames page by page) can
// never land in it. False when the stack cannot be mapped.
bool FIB_Init();

uint8_t* FIB_StackTop();    // where every fiber starts: 100 bytes below the block's end
uint8_t* FIB_StackBase();   // lowest usable byte of the block

// Scheduler side. Runs entry(arg) on the shared stack from the top, until the
// fiber yields, exits or returns. Not allowed inside a fiber (gives FIB_EXITED
// without running anything).
FIB_Outcome FIB_Start(FIB_Context* context, void (*entry)(void*), void* arg);
// Continues a yielded fiber; its slice must already be back in place
// (FIB_RestoreSlice). Same rule and results as FIB_Start.
FIB_Outcome FIB_Resume(FIB_Context* context);

// Scheduler side. Lets go of a parked fiber that will never be resumed: the
// exceptions it was handling are ended (their destructors run) and its fake
// stack is freed. Its stack slice is the caller's to drop. Nothing happens
// for a context that is not parked.
void FIB_Discard(FIB_Context* context);

// Fiber side. Parks the running fiber in context and returns to the scheduler;
// comes back when FIB_Resume is given the same context. Only inside a fiber.
void FIB_Yield(FIB_Context* context);
// Returns to the scheduler for good; the fiber's frames are dropped without
// unwinding. Only inside a fiber.
[[noreturn]] void FIB_Exit();

bool FIB_InFiber();   // true while code runs on the shared stack

// Bytes from a parked context's stack pointer up to the top.
size_t FIB_SliceSize(const FIB_Context* context);
// Copies a parked fiber's slice [sp, top) into dst (FIB_SliceSize bytes).
void FIB_SaveSlice(void* dst, const FIB_Context* context);
// Copies a saved slice back to [top - size, top), the addresses it came from.
void FIB_RestoreSlice(const void* src, size_t size);

// What the overflow handler writes after its fixed line on stderr: the text
// given here (copied now, at most 1 KiB; nothing is formatted in the handler),
// to stderr and to the descriptor the function gives at the time of the
// overflow (-1 for none). The function runs inside the signal handler: it may
// only read a variable. The program then exits with FIB_OVERFLOW_EXIT_CODE.
void FIB_SetOverflowReport(const char* text, int (*descriptor)());
