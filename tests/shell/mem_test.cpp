// Tracked allocation (LOGMEM lines, exhaustion, null frees) and the frame
// allocator's page behaviour.
#include "shell/mem.h"

#include <cstring>

#include "fixture.h"

using namespace fixture;

// A request the heap cannot meet must give none, also under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Gives each test an open log, allocation logging switched off and the frame allocator back at its
// first page. Tests that want allocation lines set MEM_LogMem themselves.
class MemTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The tests read allocation messages back from the log, and a closed log drops what is written
    // to it.
    LOG_Open();
    MEM_LogMem = 0;
    MEM_F_Init();
    // Page positions in the tests count from the first page, so the allocator has to be rewound
    // whatever an earlier test used.
    MEM_F_Reset();
  }
  void TearDown() override {
    // The flag is a global that outlives the test, so it is cleared here as well.
    MEM_LogMem = 0;
    ShellTest::TearDown();
  }
  // Walks the linked list from the first page, so pages kept for reuse are counted even when the
  // current frame has not touched them.
  static int Pages() {
    int n = 0;
    for (MEM_F_Buffer* p = MEM_F_FirstBuffer; p; p = p->next) n++;
    return n;
  }
  // Gives the zero-based place in the list of the page whose data holds the address, or -1 if none
  // does. The end of a page is exclusive.
  static int PageIndex(const void* at) {
    int i = 0;
    for (MEM_F_Buffer* p = MEM_F_FirstBuffer; p; p = p->next, i++) {
      if ((const uint8_t*)at >= p->data && (const uint8_t*)at < p->data + MEM_F_PAGE_SIZE) return i;
    }
    return -1;
  }
};

TEST_F(MemTest, LogMemLogsEveryCall) {
  MEM_LogMem = 1;
  void* named = MEM_Alloc(16, "Tester");
  void* unnamed = MEM_Calloc(8, nullptr);
  MEM_Free(named, "Tester");
  MEM_Free(unnamed, nullptr);
  std::string log = Log();
  char line[128];
  // The addresses are formatted with %p here too, so the lines match only if they report the very
  // pointers returned. The wording differs by case: a named free says "freed", an unnamed one
  // "freed at".
  snprintf(line, sizeof line, " : Tester allocated 16 bytes at %p\n", named);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  snprintf(line, sizeof line, " : 'Unknown' allocated 8 bytes at %p\n", unnamed);
  EXPECT_NE(log.find(line), std::string::npos);
  snprintf(line, sizeof line, " : Tester freed %p\n", named);
  EXPECT_NE(log.find(line), std::string::npos);
  snprintf(line, sizeof line, " : 'Unknown' freed at %p\n", unnamed);
  EXPECT_NE(log.find(line), std::string::npos);
}

TEST_F(MemTest, WithoutLogMemNothingIsLogged) {
  size_t before = Log().size();
  MEM_Free(MEM_Alloc(32, "Quiet"), "Quiet");
  // With logging off, even freeing null leaves no entry.
  MEM_Free(nullptr, "Quiet");
  EXPECT_EQ(Log().size(), before);
}

TEST_F(MemTest, FreeingNoneIsAFatalEntryOnlyWithLogMem) {
  MEM_LogMem = 1;
  MEM_Free(nullptr, "Owner");
  MEM_Free(nullptr, nullptr);
  std::string log = Log();
  EXPECT_NE(log.find(" : Owner : Cannot free NULL memory\n*"), std::string::npos);
  EXPECT_NE(log.find(" : Cannot free NULL memory\n*"), std::string::npos);
  // One banner for each of the two null frees. They are logged only: no message box may appear.
  EXPECT_EQ(Count(log, "\\/ FATAL \\/"), 2u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MemTest, CallocIsZeroed) {
  uint8_t* block = (uint8_t*)MEM_Calloc(64, "Zero");
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(block[i], 0);
  MEM_Free(block, "Zero");
}

TEST_F(MemTest, ExhaustionIsFatalAndGivesNone) {
  // 2 to the power 62 is 4611686018427387904, the size expected in the message, and far more than
  // a heap can supply. The shift needs a 64-bit size_t.
  size_t huge = (size_t)1 << 62;
  EXPECT_EQ(MEM_Alloc(huge, "Greedy"), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("No Memory : ME1 : Size 4611686018427387904 : Caller \"Greedy\""),
            std::string::npos)
      << boxes[0].text;
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(MemTest, ExhaustionWithoutNameUsesMe0) {
  EXPECT_EQ(MEM_Calloc((size_t)1 << 62, nullptr), nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find("No Memory : ME0 : Size 4611686018427387904"), std::string::npos);
}

TEST_F(MemTest, StrDup) {
  // An empty string gives null just like a null one, so callers cannot tell the two apart by the
  // result.
  EXPECT_EQ(MEM_StrDup(u""), nullptr);
  EXPECT_EQ(MEM_StrDup(nullptr), nullptr);
  char16_t* copy = MEM_StrDup(u"Bo\u00e9");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Bo\u00e9");
  // The copy is a separate block that the caller has to free.
  MEM_Free(copy, nullptr);
}

TEST_F(MemTest, ThousandThenThirtyMovesToPageTwo) {
  void* a = MEM_F_Alloc(1000);
  void* b = MEM_F_Alloc(30);   // 30 is not below the 24 bytes left
  EXPECT_EQ(PageIndex(a), 0);
  EXPECT_EQ(PageIndex(b), 1);
  EXPECT_EQ(b, MEM_F_FirstBuffer->next->data);
}

// A request must be strictly smaller than the room left. After 1000 bytes of a 1024-byte page 24
// remain, so 24 moves to the next page while 23 stays.
TEST_F(MemTest, RequestOfExactlyTheRoomLeftMovesOn) {
  void* a = MEM_F_Alloc(1000);
  void* b = MEM_F_Alloc(24);
  void* c = MEM_F_Alloc(16);
  EXPECT_EQ(PageIndex(a), 0);
  EXPECT_EQ(PageIndex(b), 1);
  EXPECT_EQ((uint8_t*)c, (uint8_t*)b + 24);
  MEM_F_Reset();
  MEM_F_Alloc(1000);
  EXPECT_EQ(PageIndex(MEM_F_Alloc(23)), 0);   // 23 is below 24: still page one
}

TEST_F(MemTest, TooLargeIsRefusedWithOneFatalEntry) {
  size_t before = Count(Log(), "MEM_F_Alloc : Trying to allocate too much at once");
  EXPECT_EQ(MEM_F_Alloc(1024), nullptr);
  EXPECT_EQ(Count(Log(), "MEM_F_Alloc : Trying to allocate too much at once"), before + 1);
  EXPECT_TRUE(boxes.empty());
  // 1023 is the largest request that fits. It lands at the very start of the first page, which
  // shows that the refused request used up no room.
  void* fits = MEM_F_Alloc(1023);
  EXPECT_EQ(fits, MEM_F_FirstBuffer->data);
  // Writes every byte granted, so a sanitizer build can catch a block that runs past its page.
  memset(fits, 0xAB, 1023);
}

TEST_F(MemTest, NextFrameReusesThePagesWithoutNewOnes) {
  // Each request leaves 24 bytes, too few for the next, so the three take a page each. The list
  // may already be longer, hence the check for at least 3.
  for (int i = 0; i < 3; i++) MEM_F_Alloc(1000);
  int pages = Pages();
  EXPECT_GE(pages, 3);
  MEM_LogMem = 1;   // any new page would be logged
  size_t before = Count(Log(), "New MEM_F_Buffer allocated");
  MEM_F_Reset();
  // Resetting moves back to the first page but keeps the others linked, so the same requests then
  // get the same pages in the same order.
  EXPECT_EQ(MEM_F_CurrentBuffer, MEM_F_FirstBuffer);
  void* again[3];
  for (int i = 0; i < 3; i++) again[i] = MEM_F_Alloc(1000);
  EXPECT_EQ(again[0], MEM_F_FirstBuffer->data);
  EXPECT_EQ(again[1], MEM_F_FirstBuffer->next->data);
  EXPECT_EQ(again[2], MEM_F_FirstBuffer->next->next->data);
  EXPECT_EQ(Pages(), pages);
  EXPECT_EQ(Count(Log(), "New MEM_F_Buffer allocated"), before);
}

TEST_F(MemTest, NewPagesAreLoggedUnderTheirName) {
  MEM_LogMem = 1;
  while (Pages() < 8) MEM_F_Alloc(1000);   // more pages than any other test here uses
  for (int i = 0; i < 8; i++) MEM_F_Alloc(1000);
  // Only pages added during this test are logged, and how many that is depends on the length of
  // the list beforehand.
  EXPECT_GE(Count(Log(), "New MEM_F_Buffer allocated"), 1u);
}

TEST_F(MemTest, ResultsAreAlignedForTypedRecords) {
  uint8_t* a = (uint8_t*)MEM_F_Alloc(3);
  uint8_t* b = (uint8_t*)MEM_F_Alloc(12);
  EXPECT_EQ((uintptr_t)a % 8, 0u);
  EXPECT_EQ((uintptr_t)b % 8, 0u);
  // The 3-byte request takes up 8 bytes, so the next block starts at the following multiple of 8.
  EXPECT_EQ(b, a + 8);
  double* d = (double*)MEM_F_Alloc(sizeof(double) * 4);
  for (int i = 0; i < 4; i++) d[i] = i;   // UBSan checks the alignment
  EXPECT_EQ(d[3], 3.0);
}

TEST_F(MemTest, NegativeRequestGivesNone) { EXPECT_EQ(MEM_F_Alloc(-5), nullptr); }

}  // namespace
