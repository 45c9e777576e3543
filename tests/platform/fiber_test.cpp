// The shared-stack switch on its own: a tiny scheduler here parks fibers by
// copying their slices out and back, as the object scheduler does.
#include "platform/fiber.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#if defined(ZEMBROLA_ASAN) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#if defined(ZEMBROLA_ASAN) || defined(__SANITIZE_ADDRESS__)
// Locals on fake stacks, so that what the switch does with them is tested.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

// With the sanitizer's use-after-return check on, locals live in heap frames.
bool LocalsOnFakeStack() {
#if defined(ZEMBROLA_ASAN) || defined(__SANITIZE_ADDRESS__)
  return __asan_get_current_fake_stack() != nullptr;
#else
  return false;
#endif
}

struct Parked {
  FIB_Context context{};
  std::vector<uint8_t> slice;
  bool alive = true;
};

// Scheduler side of one step: restore, run, save.
FIB_Outcome Step(Parked& p, void (*entry)(void*), void* arg, bool first) {
  FIB_Outcome out;
  if (first) {
    out = FIB_Start(&p.context, entry, arg);
  } else {
    FIB_RestoreSlice(p.slice.data(), p.slice.size());
    out = FIB_Resume(&p.context);
  }
  if (out == FIB_YIELDED) {
    p.slice.resize(FIB_SliceSize(&p.context));
    FIB_SaveSlice(p.slice.data(), &p.context);
  } else {
    p.alive = false;
  }
  return out;
}

Parked* gSelf;   // the fiber being stepped

void Yield() { FIB_Yield(&gSelf->context); }

/*---- return, exit, yield ----*/

int gReached;

void ReturnAtOnce(void*) { gReached = 1; }

void ExitNested2() {
  gReached = 2;
  FIB_Exit();
}
void ExitNested1() {
  ExitNested2();
  gReached = 99;   // never runs
}
void ExitFromNested(void*) {
  ExitNested1();
  gReached = 98;
}

TEST(FiberTest, ReturnAndExitComeBackToTheScheduler) {
  ASSERT_TRUE(FIB_Init());
  Parked p;
  gReached = 0;
  EXPECT_EQ(FIB_Start(&p.context, ReturnAtOnce, nullptr), FIB_RETURNED);
  EXPECT_EQ(gReached, 1);
  EXPECT_FALSE(FIB_InFiber());

  gReached = 0;
  EXPECT_EQ(FIB_Start(&p.context, ExitFromNested, nullptr), FIB_EXITED);
  EXPECT_EQ(gReached, 2);
  EXPECT_FALSE(FIB_InFiber());
}

TEST(FiberTest, StackGeometry) {
  ASSERT_TRUE(FIB_Init());
  EXPECT_TRUE(FIB_Init());   // a second call keeps the same stack
  EXPECT_EQ(FIB_StackTop() + FIB_TOP_RESERVE, FIB_StackBase() + FIB_STACK_SIZE);
  EXPECT_EQ(FIB_STACK_SIZE, 1048576u);
  EXPECT_EQ(FIB_TOP_RESERVE, 100u);
}

TEST(FiberTest, YieldOutsideAFiberReturnsAtOnce) {
  ASSERT_TRUE(FIB_Init());
  FIB_Context c{};
  FIB_Yield(&c);
  EXPECT_FALSE(FIB_InFiber());
  EXPECT_EQ(c.sp, nullptr);
}

/*---- locals and pointers survive while others use the same addresses ----*/

struct Counter {
  int id;
  int steps;
  uintptr_t firstLocal;   // address of a local in the entry frame
  bool intact = true;
};

__attribute__((noinline)) void Deep(Counter* c, int depth) {
  volatile uint32_t pad[64];
  for (int i = 0; i < 64; i++) pad[i] = (uint32_t)(c->id * 1000 + depth * 64 + i);
  volatile uint32_t* self = pad;   // a pointer into our own frame
  if (depth > 0) {
    Deep(c, depth - 1);
  } else {
    Yield();
  }
  for (int i = 0; i < 64; i++)
    if (self[i] != (uint32_t)(c->id * 1000 + depth * 64 + i)) c->intact = false;
}

void CountingFiber(void* arg) {
  Counter* c = (Counter*)arg;
  volatile int marker = c->id;
  c->firstLocal = (uintptr_t)&marker;
  for (;;) {
    Deep(c, c->id % 4);
    if (marker != c->id) c->intact = false;
    c->steps++;
  }
}

TEST(FiberTest, InterleavedFibersKeepTheirFrames) {
  ASSERT_TRUE(FIB_Init());
  constexpr int N = 6;
  Parked parked[N];
  Counter counters[N];
  for (int i = 0; i < N; i++) counters[i] = Counter{i, 0, 0};
  for (int round = 0; round < 50; round++) {
    for (int i = 0; i < N; i++) {
      gSelf = &parked[i];
      ASSERT_EQ(Step(parked[i], CountingFiber, &counters[i], round == 0), FIB_YIELDED);
    }
  }
  for (int i = 0; i < N; i++) {
    EXPECT_TRUE(counters[i].intact) << i;
    EXPECT_EQ(counters[i].steps, 49) << i;
    if (LocalsOnFakeStack()) continue;
    // Every fiber starts at the same top, so their entry frames coincide.
    EXPECT_EQ(counters[i].firstLocal, counters[0].firstLocal) << i;
    EXPECT_LT(counters[i].firstLocal, (uintptr_t)FIB_StackTop());
    EXPECT_GE(counters[i].firstLocal, (uintptr_t)FIB_StackTop() - 512);
  }
  // Deeper fibers park larger slices.
  EXPECT_GT(parked[3].slice.size(), parked[0].slice.size() + 3 * 256);
}

/*---- deep recursion within the stack ----*/

__attribute__((noinline)) uint64_t Recurse(int depth, int yieldAt) {
  volatile uint8_t block[4000];
  for (int i = 0; i < 4000; i += 500) block[i] = (uint8_t)(depth + i);
  uint64_t below = 0;
  if (depth > 0) below = Recurse(depth - 1, yieldAt);
  if (depth == yieldAt) Yield();
  uint64_t sum = below;
  for (int i = 0; i < 4000; i += 500) sum += block[i] == (uint8_t)(depth + i) ? 1 : 1000000;
  return sum;
}

uint64_t gRecurseResult;

void RecursingFiber(void*) {
  gRecurseResult = Recurse(200, 0);   // about 800 KB deep
  Yield();
  gRecurseResult += 1;
  for (;;) Yield();
}

TEST(FiberTest, DeepRecursionWithinTheStack) {
  ASSERT_TRUE(FIB_Init());
  Parked p;
  gSelf = &p;
  ASSERT_EQ(Step(p, RecursingFiber, nullptr, true), FIB_YIELDED);
  size_t deep = p.slice.size();
  EXPECT_GT(deep, 200u * 4000u);
  EXPECT_LT(deep, FIB_STACK_SIZE - FIB_TOP_RESERVE);
  // Scribble over the stack as another fiber would, then resume.
  memset(FIB_StackTop() - deep, 0xA5, deep);
  ASSERT_EQ(Step(p, nullptr, nullptr, false), FIB_YIELDED);
  EXPECT_EQ(gRecurseResult, 201u * 8u);
  EXPECT_LT(p.slice.size(), 1024u);
  ASSERT_EQ(Step(p, nullptr, nullptr, false), FIB_YIELDED);
  EXPECT_EQ(gRecurseResult, 201u * 8u + 1u);
}

/*---- floating-point control travels with the fiber ----*/

int gRoundSeen;

void RoundingFiber(void*) {
  fesetround(FE_UPWARD);
  Yield();
  gRoundSeen = fegetround();
  for (;;) Yield();
}

TEST(FiberTest, RoundingModeBelongsToEachSide) {
  ASSERT_TRUE(FIB_Init());
  ASSERT_EQ(fegetround(), FE_TONEAREST);
  Parked p;
  gSelf = &p;
  ASSERT_EQ(Step(p, RoundingFiber, nullptr, true), FIB_YIELDED);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
  ASSERT_EQ(Step(p, nullptr, nullptr, false), FIB_YIELDED);
  EXPECT_EQ(gRoundSeen, FE_UPWARD);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
}

/*---- exceptions inside, refusals ----*/

int gCaught;

__attribute__((noinline)) void Thrower() { throw std::runtime_error("inside"); }

void CatchingFiber(void*) {
  for (int i = 0; i < 3; i++) {
    try {
      Thrower();
    } catch (const std::exception&) {
      gCaught++;
    }
    Yield();
  }
}

TEST(FiberTest, ExceptionsCaughtInsideAFiber) {
  ASSERT_TRUE(FIB_Init());
  Parked p;
  gSelf = &p;
  gCaught = 0;
  FIB_Outcome out = Step(p, CatchingFiber, nullptr, true);
  while (out == FIB_YIELDED) out = Step(p, nullptr, nullptr, false);
  EXPECT_EQ(out, FIB_RETURNED);
  EXPECT_EQ(gCaught, 3);
}

FIB_Outcome gNested;

void StartsAnother(void*) { gNested = FIB_Start(&gSelf->context, ReturnAtOnce, nullptr); }

TEST(FiberTest, NoStartOrResumeInsideAFiber) {
  ASSERT_TRUE(FIB_Init());
  Parked p;
  gSelf = &p;
  gReached = 0;
  gNested = FIB_YIELDED;
  EXPECT_EQ(FIB_Start(&p.context, StartsAnother, nullptr), FIB_RETURNED);
  EXPECT_EQ(gNested, FIB_EXITED);
  EXPECT_EQ(gReached, 0);
  // A context that never yielded cannot be resumed.
  FIB_Context blank{};
  EXPECT_EQ(FIB_Resume(&blank), FIB_EXITED);
}

/*---- exceptions ----*/

// An exception that counts its live copies.
struct Tracked : std::runtime_error {
  static inline int live = 0;
  explicit Tracked(const char* what) : std::runtime_error(what) { live++; }
  Tracked(const Tracked& other) : std::runtime_error(other) { live++; }
  ~Tracked() override { live--; }
};

std::string gSeen[2];

// Parks inside its handler, then asks the runtime which exception it is
// handling by throwing it again.
void CatchAndWait(void* arg) {
  const int id = (int)(intptr_t)arg;
  try {
    throw Tracked(id == 0 ? "first" : "second");
  } catch (const Tracked&) {
    Yield();
    try {
      throw;
    } catch (const Tracked& again) {
      gSeen[id] = again.what();
    }
  }
  Yield();
}

TEST(FiberTest, EachFiberHandlesItsOwnException) {
  ASSERT_TRUE(FIB_Init());
  Tracked::live = 0;
  gSeen[0] = gSeen[1] = "";
  Parked p[2];
  for (int i = 0; i < 2; i++) {
    gSelf = &p[i];
    ASSERT_EQ(Step(p[i], CatchAndWait, (void*)(intptr_t)i, true), FIB_YIELDED);
  }
  // Both wait inside their handlers; the scheduler handles nothing.
  EXPECT_EQ(std::current_exception(), nullptr);
  EXPECT_EQ(Tracked::live, 2);
  for (int i = 0; i < 2; i++) {
    gSelf = &p[i];
    ASSERT_EQ(Step(p[i], nullptr, nullptr, false), FIB_YIELDED);
  }
  EXPECT_EQ(gSeen[0], "first");
  EXPECT_EQ(gSeen[1], "second");
  EXPECT_EQ(Tracked::live, 0);
  for (int i = 0; i < 2; i++) {
    gSelf = &p[i];
    EXPECT_EQ(Step(p[i], nullptr, nullptr, false), FIB_RETURNED);
  }
  EXPECT_EQ(std::current_exception(), nullptr);
}

// The scheduler's own handler is its own too: a fiber run from inside it
// neither sees nor ends it.
TEST(FiberTest, TheSchedulersHandlerSurvivesTheFibersItRuns) {
  ASSERT_TRUE(FIB_Init());
  Tracked::live = 0;
  Parked p;
  gSelf = &p;
  try {
    throw Tracked("scheduler");
  } catch (const Tracked&) {
    ASSERT_EQ(Step(p, CatchAndWait, (void*)(intptr_t)0, true), FIB_YIELDED);
    ASSERT_EQ(Step(p, nullptr, nullptr, false), FIB_YIELDED);
    ASSERT_EQ(Step(p, nullptr, nullptr, false), FIB_RETURNED);
    EXPECT_EQ(gSeen[0], "first");
    try {
      throw;
    } catch (const Tracked& again) {
      EXPECT_STREQ(again.what(), "scheduler");
    }
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(FiberTest, ADiscardedFiberEndsTheExceptionsItWasHandling) {
  ASSERT_TRUE(FIB_Init());
  Tracked::live = 0;
  Parked p;
  gSelf = &p;
  ASSERT_EQ(Step(p, CatchAndWait, (void*)(intptr_t)0, true), FIB_YIELDED);
  EXPECT_EQ(Tracked::live, 1);
  FIB_Discard(&p.context);
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_EQ(std::current_exception(), nullptr);
  FIB_Discard(&p.context);   // nothing left to let go
  FIB_Discard(nullptr);
  EXPECT_EQ(Tracked::live, 0);
}

void ExitInsideAHandler(void*) {
  try {
    throw Tracked("left behind");
  } catch (const Tracked&) {
    FIB_Exit();
  }
}

TEST(FiberTest, AFiberThatExitsInsideAHandlerEndsItsException) {
  ASSERT_TRUE(FIB_Init());
  Tracked::live = 0;
  Parked p;
  gSelf = &p;
  EXPECT_EQ(Step(p, ExitInsideAHandler, nullptr, true), FIB_EXITED);
  EXPECT_EQ(std::current_exception(), nullptr);
  EXPECT_EQ(Tracked::live, 0);
}

/*---- the sanitizer's fake stacks ----*/

long VmSizeKb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmSize: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

bool gOnFakeStack;

__attribute__((noinline)) void WaitInAFakeFrame() {
  volatile char local[200];
  local[0] = 1;
  gOnFakeStack = LocalsOnFakeStack();
  Yield();
  local[1] = local[0];
}

void FakeFrameFiber(void*) {
  WaitInAFakeFrame();
  Yield();
}

// With the use-after-return check on, a fiber's locals live on a fake stack
// of its own (some megabytes); one parked and then dropped gives it back.
TEST(FiberTest, DiscardedFibersGiveTheirFakeStacksBack) {
  ASSERT_TRUE(FIB_Init());
  gOnFakeStack = false;
  const long before = VmSizeKb();
  for (int i = 0; i < 40; i++) {
    Parked p;
    gSelf = &p;
    ASSERT_EQ(Step(p, FakeFrameFiber, nullptr, true), FIB_YIELDED);
    FIB_Discard(&p.context);
  }
  if (!gOnFakeStack) GTEST_SKIP() << "no fake stacks in this build";
  const long grown = VmSizeKb() - before;
  EXPECT_LT(grown, 64 * 1024) << "kB more address space after 40 dropped fibers";
}

/*---- overflow ----*/

volatile int gBottom = 1 << 30;   // far deeper than the stack allows

__attribute__((noinline)) int Bottomless(int n) {
  volatile uint8_t block[2048];
  block[0] = (uint8_t)n;
  block[2047] = (uint8_t)n;
  if (n >= gBottom) return 0;
  return Bottomless(n + 1) + block[0] + block[2047];
}

void OverflowingFiber(void*) { Bottomless(0); }

int NoDescriptor() { return -1; }

TEST(FiberDeathTest, OverflowIntoTheGuardIsAFatalReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FIB_Init();
        FIB_SetOverflowReport("the prepared report line\n", NoDescriptor);
        FIB_Context c{};
        FIB_Start(&c, OverflowingFiber, nullptr);
      },
      ::testing::ExitedWithCode(FIB_OVERFLOW_EXIT_CODE), "process stack overflow(.|\n)*the prepared report line");
}

// One frame bigger than the shared stack and its guard together: without
// probing, its lowest bytes would land beyond the guard (where the signal
// stack used to be mapped) and the process would go on. Probed page by page
// from the top, it meets the guard first.
__attribute__((noinline)) int HugeFrame() {
  volatile uint8_t block[FIB_STACK_SIZE + FIB_GUARD_SIZE + 32768];
  block[0] = 1;
  return block[0];
}

int gHugeResult;
void HugeFrameFiber(void*) { gHugeResult = HugeFrame(); }

TEST(FiberDeathTest, AFrameLargerThanTheGuardEndsInTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FIB_Init();
        FIB_SetOverflowReport("the prepared report line\n", NoDescriptor);
        FIB_Context c{};
        FIB_Start(&c, HugeFrameFiber, nullptr);
        fprintf(stderr, "the process went on\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(FIB_OVERFLOW_EXIT_CODE), "process stack overflow");
}

// The report reaches the descriptor it is given (the log's), written whole.
int gReportFd = -1;
int ReportFd() { return gReportFd; }

TEST(FiberDeathTest, TheReportGoesToTheGivenDescriptor) {
  GTEST_FLAG_SET(death_test_style, "fast");   // forked: the child writes to this file
  char path[] = "/tmp/zembrola-fiber-report-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EXIT(
      {
        FIB_Init();
        gReportFd = fd;
        FIB_SetOverflowReport("to the log\n", ReportFd);
        FIB_Context c{};
        FIB_Start(&c, OverflowingFiber, nullptr);
      },
      ::testing::ExitedWithCode(FIB_OVERFLOW_EXIT_CODE), "to the log");
  char text[64] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  close(fd);
  unlink(path);
  EXPECT_EQ(std::string(text, n > 0 ? (size_t)n : 0), "to the log\n");
}

}  // namespace
