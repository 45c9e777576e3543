// The content archive reader, over archives written by the tools' writer in a
// fresh folder: header and directory checks, lookups, kept and consumed
// items, the start-up load seen by recording loaders, and item streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/scramble.h"
#include "shell/utf.h"
#include "support/files.h"
#include "tools/lib/lmo_write.h"

namespace fs = std::filesystem;

namespace {

// RecordBox appends here, and FatalShown searches it. Both SetUp and ClearFatal empty it, so that
// a box from an earlier test or case cannot satisfy a later check.
std::vector<std::string> Boxes;   // texts of the message boxes shown

int RecordBox(const char*, const char* text, uint32_t) {
  Boxes.emplace_back(text);
  return OS_ID_CANCEL;
}
// Refused, so the fatal path reopens the log instead of leaving it closed.
int RefuseClipboard(const char*) { return OS_CLIP_CANT_COPY; }

// The input is a std::string, so a literal passed here ends at its first NUL. Bytes("") gives an
// empty vector, which the tests use for an item of size 0.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// What the recording loaders saw, in order: "CID=data" or a marker.
std::vector<std::string> Seen;

// Takes the length from the item's size and not from a NUL. With no data the part after the equals
// sign is empty, so the std::string constructor is never given a null pointer.
std::string CurrentText() {
  std::string data = LmoCurrentItem.data ? std::string((const char*)LmoCurrentItem.data, (size_t)LmoCurrentItem.size) : "";
  return std::string(LmoCurrentItem.cid) + "=" + data;
}
// Target for the types set through LMO_SetTypeTarget. The text is copied into Seen before the
// block is freed. A block that is not kept must not be freed here, because the reader frees it
// itself on a later load or release.
void RecordTarget(const char* cid, uint8_t* data, int32_t size) {
  Seen.push_back(std::string(cid) + "=" + std::string((const char*)data, (size_t)size));
  // Kept items belong to the loader.
  if (LmoCurrentItem.keep) MEM_Free(data, "test");
}
// Loader for rows added with LMO_AddFileType. It gets no arguments, so it works from
// LmoCurrentItem, under the same ownership rule as RecordTarget.
void RecordLoader() {
  Seen.push_back(CurrentText());
  if (LmoCurrentItem.keep) MEM_Free(LmoCurrentItem.data, "test");
}
// Writes its marker into the same list as the loaders, so a comparison of Seen also proves at
// which point among the items the material build ran.
void RecordBuild() { Seen.push_back("-M-"); }
std::vector<std::string> Marks;
void RecordStart() { Marks.push_back("start"); }
void RecordLogCIDs() { Marks.push_back("log"); }
std::vector<float> Progress;
void RecordProgress(float p, bool) { Progress.push_back(p); }

// The return value is an arbitrary fixed id. The texture test expects LMO_LoadTexture to hand back
// exactly this number.
int32_t TexLoad(const char* name, const uint8_t* data, int32_t size) {
  Seen.push_back(std::string(name) + "=" + std::string((const char*)data, (size_t)size));
  return 360;
}

// Counts the entries of the Linux descriptor folder. The iterator's own descriptor is part of each
// count, so the number means nothing by itself; compare two calls, one before and one after the
// step under test.
int OpenFiles() {
  int n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) n++;
  return n;
}

// Gives each test its own folder, serving as both data and install path, and a reader with no
// archives, hooks or added types. The reader, the log and the error state are globals, so SetUp
// clears them before a test and does not rely on the previous one having finished properly.
class LmoTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    dir = testfiles::MakeTempDir("lmo").string();
    ASSERT_FALSE(dir.empty());
    // The paths must be set before LOG_Open below, because Log() reads Log.txt from this folder.
    UTF_CopyNarrow(SYS_DataPath, SYS_PATH_MAX, dir.c_str());
    UTF_CopyNarrow(SYS_InstallPath, SYS_PATH_MAX, dir.c_str());
    OS_SetBoxHook(RecordBox);
    OS_SetClipboardHook(RefuseClipboard);
    LOG_ResetState();
    LOG_Open();
    ERR_ResetState();
    AppState.quit = 0;
    Boxes.clear();
    Seen.clear();
    Marks.clear();
    Progress.clear();
    LMO_Shutdown();
    LMO_ResetFileTypes();
    // These six prefixes are the ones with a settable target. Textures have no entry here, since
    // they go through the hooks cleared on the next line.
    for (const char* p : {"MTL", "SND", "OGG", "PAN", "PUP", "BFM"}) LMO_SetTypeTarget(p, nullptr);
    LMO_SetTextureHooks(nullptr);
    LMO_SetLoadingHooks(nullptr, nullptr);
    LMO_SetMaterialHooks(nullptr, nullptr);
  }

  // Shuts the reader down and resets the log before the folder is removed, then empties both paths
  // so that nothing later still names the deleted folder.
  void TearDown() override {
    LMO_Shutdown();
    LMO_ResetFileTypes();
    LOG_ResetState();
    OS_SetBoxHook(nullptr);
    OS_SetClipboardHook(nullptr);
    SYS_DataPath[0] = 0;
    SYS_InstallPath[0] = 0;
    testfiles::RemoveDir(dir);
  }

  // A failed write is reported with EXPECT, so the path is returned anyway and the test goes on to
  // fail at its open as well.
  std::string Write(const std::string& name, const std::vector<LmoWriteItem>& items) {
    std::string path = dir + "/" + name;
    std::string error;
    EXPECT_TRUE(LMOW_Write(path, items, &error)) << error;
    return path;
  }
  // Puts the bytes on disk unchanged, without the writer's help, so a damaged archive reaches the
  // reader exactly as the test made it.
  std::string WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    EXPECT_TRUE(LMOW_WriteFile(path, bytes.data(), bytes.size()));
    return path;
  }

  std::string Log() { return testfiles::ReadFile(dir + "/Log.txt"); }
  // The search text gets a quote put in front, so it must match from the start of the quoted
  // message in the box. The end may be left off, which lets a test leave out details that follow.
  bool FatalShown(const std::string& text) {
    for (const std::string& b : Boxes)
      if (b.find("\"" + text) != std::string::npos) return true;
    return false;
  }
  // Call this between cases of a loop. Otherwise the box and the quit flag left by one case would
  // make the checks of the next one pass.
  void ClearFatal() {
    ERR_ResetState();
    AppState.quit = 0;
    Boxes.clear();
  }
  // Opening path is fatal as an archive not ours: nothing registered, no file left open.
  void ExpectRefusedAsForeign(const std::string& path) {
    int files = OpenFiles();
    EXPECT_FALSE(LMO_OpenArchive(path.c_str(), true));
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_TRUE(FatalShown("LMO file does not match EXE"));
    EXPECT_TRUE(AppState.quit);
    // Expects zero and not an unchanged count, so the helper can be used only while no archive is
    // registered.
    EXPECT_EQ(LmoArchiveCount, 0);
    EXPECT_EQ(LmoLoadProgress.total, 0);
  }
  // Call this after SetUp, which clears all these hooks. The texture table is static because its
  // address is handed over and has to outlive this function. Its other five hooks stay null, as
  // the start-up load needs just the first.
  void RecordAllTypes() {
    for (const char* p : {"MTL", "SND", "OGG", "PAN", "PUP", "BFM"}) ASSERT_TRUE(LMO_SetTypeTarget(p, RecordTarget));
    static const LmoTextureHooks hooks = {TexLoad, nullptr, nullptr, nullptr, nullptr, nullptr};
    LMO_SetTextureHooks(&hooks);
    LMO_SetMaterialHooks(RecordBuild, RecordLogCIDs);
    LMO_SetLoadingHooks(RecordStart, RecordProgress);
  }
};

// Byte offsets inside an archive built by the writer.
constexpr size_t ENTRY0 = LMO_HEADER_SIZE;
// Copies four bytes in host order, so the offset needs no alignment. There is no range check: at +
// 4 must not exceed the size of the vector.
void PutInt(std::vector<uint8_t>& a, size_t at, int32_t v) { std::memcpy(a.data() + at, &v, 4); }
// Rewrites the scrambled header's count or directory size.
void PutHeaderInt(std::vector<uint8_t>& a, size_t at, int32_t v) {
  // Scrambling is its own inverse, so the first call uncovers the header and the second covers it
  // again. Without the pair the plain integer would be turned into some other value when the
  // reader unscrambles it. Offset 4 holds the item count and offset 8 the directory size.
  LMOW_Scramble(a.data());
  PutInt(a, at, v);
  LMOW_Scramble(a.data());
}

/*---- header ----------------------------------------------------------------*/

TEST_F(LmoTest, HeaderWithOurKeyPassesAndAnyOtherIsFatal) {
  uint8_t header[LMO_HEADER_SIZE] = {'L', 'M', 'O', 0, 7};
  LMOW_Scramble(header);
  EXPECT_TRUE(LMO_CheckHeader(header));
  EXPECT_EQ(header[4], 7);   // descrambled in place
  EXPECT_FALSE(AppState.quit);

  uint8_t other[LMO_HEADER_SIZE] = {'L', 'M', 'O'};
  // The key repeats every eight bytes. Each byte is scrambled with a key that differs in one bit,
  // so unscrambling with the real key leaves that bit flipped: 'L' is 0x4C and comes out as 0x0C,
  // and the signature no longer matches.
  for (int i = 0; i < LMO_HEADER_SIZE; i++) other[i] ^= (uint8_t)(LMO_HEADER_KEY[i % 8] ^ 0x40);
  EXPECT_FALSE(LMO_CheckHeader(other));
  EXPECT_TRUE(FatalShown("LMO file does not match EXE"));
  EXPECT_TRUE(AppState.quit);
}

TEST_F(LmoTest, ArchiveOfAnotherKeyIsRefusedAndNothingRegistered) {
  std::vector<uint8_t> a;
  ASSERT_TRUE(LMOW_Build({{"TEX_A", Bytes("x")}}, &a, nullptr));
  // Flipping a bit of a scrambled byte flips the same bit of the plain one, so 'L' (0x4C) is read
  // as 'M' (0x4D). The rest of the archive stays valid, which leaves the signature as the sole
  // reason for the refusal.
  a[0] ^= 0x01;   // 'L' no more
  std::string path = WriteRaw("bad.lmo", a);
  ExpectRefusedAsForeign(path);
}

TEST_F(LmoTest, InitFindsTheArchiveInTheInstallFolder) {
  Write("Zembrola.lmo", {{"TEX_A", Bytes("a")}, {"SND_B", Bytes("bb")}});
  EXPECT_TRUE(LMO_Init());
  ASSERT_EQ(LmoArchiveCount, 1);
  EXPECT_STREQ(LmoArchives[0].name, "Zembrola.lmo");
  // LMO_Init registers its archive as counted. That is what puts its two items into the total and
  // makes LMO_LoadAll go through them.
  EXPECT_EQ(LmoArchives[0].counted, 1);
  EXPECT_EQ(LmoLoadProgress.total, 2);
  EXPECT_TRUE(LMO_HasCID("SND_B"));
  EXPECT_FALSE(LMO_HasCID("snd_b"));   // case-sensitive
  EXPECT_FALSE(LMO_HasCID("SND_"));    // whole CID
  EXPECT_NE(Log().find("LMO : Opened Zembrola.lmo (2 items)"), std::string::npos);
}

// A program without content must still start: the reader stays empty, lookups return null without
// a box, and the start-up load succeeds over zero items.
TEST_F(LmoTest, MissingArchiveIsNoErrorAndEveryLookupFails) {
  EXPECT_TRUE(LMO_Init());
  EXPECT_EQ(LmoArchiveCount, 0);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_FALSE(AppState.quit);
  EXPECT_EQ(LMO_LoadCID("TEX_A", false), nullptr);
  EXPECT_STREQ(LmoCurrentItem.cid, "CID_NULL");
  EXPECT_EQ(LMO_OpenCID("TEX_A", "rb"), nullptr);
  EXPECT_NE(Log().find("LMO_OpenCID : Could Not Find The CID (TEX_A)"), std::string::npos);
  RecordAllTypes();
  EXPECT_TRUE(LMO_LoadAll());
  EXPECT_EQ(Seen, (std::vector<std::string>{"-M-"}));   // nothing loaded, the build still runs
}

/*---- malformed archives ------------------------------------------------------*/

TEST_F(LmoTest, MalformedArchivesAreRefusedWithTheFatalMessage) {
  std::vector<uint8_t> good;
  // Two items are needed, since several cases damage the second entry or the end of the last item
  // while the first entry remains good.
  ASSERT_TRUE(LMOW_Build({{"TEX_A", Bytes("first item")}, {"SND_B", Bytes("second")}}, &good, nullptr));
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one gets a
    // fresh copy of the good archive, so damage does not add up from case to case.
    void (*damage)(std::vector<uint8_t>&);
  };
  // The offsets follow the archive layout: inside an entry the CID field is 32 bytes at 256, the
  // data offset is at 288 and the size at 292. The directory is not scrambled, so PutInt can
  // change it directly, while header fields need PutHeaderInt.
  const Case cases[] = {
    {"empty file", [](std::vector<uint8_t>& a) { a.clear(); }},
    {"truncated header", [](std::vector<uint8_t>& a) { a.resize(12); }},
    {"truncated directory", [](std::vector<uint8_t>& a) { a.resize(LMO_HEADER_SIZE + LMO_ENTRY_SIZE); }},
    {"negative count", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 4, -1); }},
    {"huge count", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 4, 0x7FFFFFF0); }},
    {"count beyond the directory size", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 4, 3); }},
    {"directory size below the entries", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 8, 100); }},
    {"negative directory size", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 8, -20); }},
    {"directory past the end", [](std::vector<uint8_t>& a) { PutHeaderInt(a, 8, (int32_t)a.size() + 1); }},
    {"item past the end", [](std::vector<uint8_t>& a) { PutInt(a, ENTRY0 + LMO_ENTRY_SIZE + 292, 1 << 20); }},
    {"item just past the end", [](std::vector<uint8_t>& a) { a.pop_back(); }},
    {"negative offset", [](std::vector<uint8_t>& a) { PutInt(a, ENTRY0 + 288, -16); }},
    {"negative size", [](std::vector<uint8_t>& a) { PutInt(a, ENTRY0 + 292, -1); }},
    {"offset and size overflowing", [](std::vector<uint8_t>& a) {
       // Each value is positive by itself, but in 32 bits the sum of 0x7FFFFFF0 and 0x7FFFFFF0
       // wraps to -32, which would pass a simple comparison with the file size. The range check
       // has to hold without relying on that sum.
       PutInt(a, ENTRY0 + 288, 0x7FFFFFF0);
       PutInt(a, ENTRY0 + 292, 0x7FFFFFF0);
     }},
    {"unterminated CID", [](std::vector<uint8_t>& a) { std::memset(a.data() + ENTRY0 + 256, 'X', 32); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFatal();
    std::vector<uint8_t> a = good;
    c.damage(a);
    std::string path = WriteRaw("bad.lmo", a);
    ExpectRefusedAsForeign(path);
  }
  // The undamaged archive opens, so each case failed for its own damage.
  ClearFatal();
  std::string path = WriteRaw("good.lmo", good);
  EXPECT_TRUE(LMO_OpenArchive(path.c_str(), true));
  EXPECT_EQ(LmoArchiveCount, 1);
  EXPECT_TRUE(Boxes.empty());
}

// Thirty-one characters and the NUL fill the 32-byte CID field exactly, the longest name that is
// not refused as unterminated. An archive with zero items is also valid and takes a place in the
// table.
TEST_F(LmoTest, ACidOfThirtyOneCharactersAndAnEmptyArchiveOpen) {
  const std::string longest(31, 'T');
  std::string path = Write("a.lmo", {{longest, Bytes("x")}});
  EXPECT_TRUE(LMO_OpenArchive(path.c_str(), true));
  EXPECT_TRUE(LMO_HasCID(longest.c_str()));
  std::string empty = Write("empty.lmo", {});
  EXPECT_TRUE(LMO_OpenArchive(empty.c_str(), true));
  EXPECT_EQ(LmoArchiveCount, 2);
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(LmoTest, TheEleventhArchiveIsFatal) {
  std::string path = Write("a.lmo", {{"TEX_A", Bytes("x")}});
  // Opening the same path again registers it again; the table does not look for duplicates. Only
  // the first is counted, so the total stays at 1 however many follow.
  for (int i = 0; i < LMO_MAX_ARCHIVES; i++) ASSERT_TRUE(LMO_OpenArchive(path.c_str(), i == 0));
  EXPECT_EQ(LmoLoadProgress.total, 1);   // only the counted one
  int files = OpenFiles();
  EXPECT_FALSE(LMO_OpenArchive(path.c_str(), true));
  EXPECT_EQ(OpenFiles(), files);
  EXPECT_TRUE(FatalShown("LMO : Too many LMO files found !"));
  // The refused archive must leave no trace: the count and the total stay as they were, although
  // it was passed as counted.
  EXPECT_EQ(LmoArchiveCount, LMO_MAX_ARCHIVES);
  EXPECT_EQ(LmoLoadProgress.total, 1);
}

/*---- reading items -----------------------------------------------------------*/

TEST_F(LmoTest, ReadsGiveTheDataWithANulAndReleaseClears) {
  std::string path = Write("a.lmo", {{"TEX_A", Bytes("alpha")}, {"SND_B", Bytes("")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  uint8_t* data = LMO_LoadCID("TEX_A", false);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ((const char*)data, "alpha");   // NUL after the data
  EXPECT_STREQ(LmoCurrentItem.cid, "TEX_A");
  EXPECT_EQ(LmoCurrentItem.data, data);
  EXPECT_EQ(LmoCurrentItem.size, 5);
  EXPECT_EQ(LmoCurrentItem.keep, 0);

  data = LMO_LoadCID("SND_B", false);   // frees the previous block
  // An empty item still gets a block, holding just the NUL. Callers can therefore take null to
  // mean that the load failed, never that the item was empty.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(LmoCurrentItem.size, 0);
  EXPECT_EQ(data[0], 0);

  LMO_ReleaseCID();
  EXPECT_STREQ(LmoCurrentItem.cid, "CID_NULL");
  EXPECT_EQ(LmoCurrentItem.data, nullptr);
  EXPECT_EQ(LmoCurrentItem.size, 0);
  EXPECT_EQ(LMO_LoadCID("TEX_Z", false), nullptr);
}

// Loading with keep hands the block to the caller and marks the entry consumed, so later lookups
// of that CID give null until LMO_ResetCID. The reset clears the mark and does not touch the first
// block, so both copies must be freed by the caller.
TEST_F(LmoTest, AKeptItemIsConsumedUntilReset) {
  std::string path = Write("a.lmo", {{"MTL_A", Bytes("material")}, {"TEX_B", Bytes("b")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  uint8_t* kept = LMO_LoadCID("MTL_A", true);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(LmoCurrentItem.keep, 1);
  LMO_LoadCID("TEX_B", false);      // does not free the kept block
  EXPECT_STREQ((const char*)kept, "material");
  EXPECT_EQ(LMO_LoadCID("MTL_A", true), nullptr);    // consumed, silently
  EXPECT_EQ(LMO_LoadCID("MTL_A", false), nullptr);   // whatever the keep
  EXPECT_STREQ(LmoCurrentItem.cid, "CID_NULL");
  LMO_ResetCID("MTL_A");
  uint8_t* again = LMO_LoadCID("MTL_A", true);
  ASSERT_NE(again, nullptr);
  // The first block has not been freed yet, so a new allocation cannot have the same address.
  EXPECT_NE(again, kept);   // a second copy
  EXPECT_STREQ((const char*)again, "material");
  LMO_ReleaseCID();   // kept data is the caller's
  EXPECT_STREQ((const char*)again, "material");
  MEM_Free(kept, "test");
  MEM_Free(again, "test");
}

TEST_F(LmoTest, ReadingFromOneArchiveOnly) {
  std::string a = Write("a.lmo", {{"TEX_A", Bytes("from a")}});
  std::string b = Write("b.lmo", {{"TEX_A", Bytes("from b")}, {"TEX_B", Bytes("only b")}});
  ASSERT_TRUE(LMO_OpenArchive(a.c_str(), true));
  // An archive that is not counted is left out of the total and the start-up load, but lookups by
  // CID still search it.
  ASSERT_TRUE(LMO_OpenArchive(b.c_str(), false));
  EXPECT_STREQ((const char*)LMO_LoadCID("TEX_A", false), "from a");   // registration order
  EXPECT_STREQ((const char*)LMO_LoadCIDFromArchive("TEX_A", &LmoArchives[1], false), "from b");
  EXPECT_EQ(LMO_LoadCIDFromArchive("TEX_B", &LmoArchives[0], false), nullptr);
  EXPECT_STREQ((const char*)LMO_LoadCID("TEX_B", false), "only b");
}

TEST_F(LmoTest, AShortReadGivesNoneAndALogLine) {
  std::string path = Write("a.lmo", {{"TEX_A", Bytes("aaaa")}, {"MTL_B", std::vector<uint8_t>(100, 'b')}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  // Cuts ten bytes off the last item, leaving 90 of its 100. The directory was read when the
  // archive was opened, so the lookup still succeeds and the failure comes at the read itself.
  fs::resize_file(path, fs::file_size(path) - 10);   // the archive shrank after it was opened
  int files = OpenFiles();
  EXPECT_EQ(LMO_LoadCID("MTL_B", true), nullptr);
  EXPECT_EQ(OpenFiles(), files);
  EXPECT_STREQ(LmoCurrentItem.cid, "CID_NULL");
  EXPECT_EQ(LmoCurrentItem.data, nullptr);
  EXPECT_EQ(LmoCurrentItem.size, 0);
  EXPECT_NE(Log().find("LMO : Could not read MTL_B from"), std::string::npos);
  // The consumed mark may be set only once the data has been read. Set earlier, a failed read
  // would make the item unreachable until a reset.
  EXPECT_EQ(LmoArchives[0].entries[1].consumed, 0);   // not handed to anyone
  EXPECT_STREQ((const char*)LMO_LoadCID("TEX_A", false), "aaaa");   // items before the cut still read

  fs::remove(path);   // and gone altogether
  // Fails because the reader goes back to the file for each item and keeps no open handle on it. A
  // vanished file gives null and does not end the program.
  EXPECT_EQ(LMO_LoadCID("TEX_A", false), nullptr);
  EXPECT_FALSE(AppState.quit);
}

/*---- the start-up load -------------------------------------------------------*/

TEST_F(LmoTest, LoadAllGoesByTypeTableThenArchiveOrder) {
  // The entries are shuffled against the type order on purpose. TEX_2 stands before TEX_1 and
  // SND_1 before SND_0, so sorting by name would show up in the result.
  std::string path = Write("a.lmo", {
    {"LVL_1", Bytes("l")}, {"BFM_1", Bytes("b")}, {"PUP_1", Bytes("p")}, {"PAN_1", Bytes("n")},
    {"VSH_1", Bytes("v")}, {"TXT_1", Bytes("t")}, {"OGG_1", Bytes("o")}, {"SND_1", Bytes("s")},
    {"MTL_1", Bytes("m")}, {"PAG_1", Bytes("g")}, {"TEX_2", Bytes("2")}, {"TEX_1", Bytes("1")},
    {"LEV_1", Bytes("e")}, {"PFX_1", Bytes("f")}, {"LED_1", Bytes("d")}, {"SND_0", Bytes("0")},
  });
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  RecordAllTypes();
  // Added rows go behind the built-in ones in the order of these calls, which is why LED, PFX and
  // LVL close the expected list.
  LMO_AddFileType("LED", RecordLoader, 1);
  LMO_AddFileType("PFX", RecordLoader, 1);
  LMO_AddFileType("LVL", RecordLoader, 1);
  EXPECT_TRUE(LMO_LoadAll());
  // Twelve of the sixteen items reach a loader. PAG_1, VSH_1, TXT_1 and LEV_1 belong to types that
  // are just counted, so they are missing here but included in the done count. The build marker
  // follows the sounds and precedes the PAN items.
  EXPECT_EQ(Seen, (std::vector<std::string>{"TEX_2=2", "TEX_1=1", "MTL_1=m", "SND_1=s", "SND_0=0", "OGG_1=o",
                                            "-M-", "PAN_1=n", "PUP_1=p", "BFM_1=b", "LED_1=d", "PFX_1=f",
                                            "LVL_1=l"}));
  EXPECT_EQ(Marks, (std::vector<std::string>{"start", "log"}));
  EXPECT_EQ(LmoLoadProgress.done, 16);   // counted-only types count too
  EXPECT_NE(Log().find("LMO : Loaded 16 of 16 items"), std::string::npos);
  // Kept types are consumed; the others read again.
  EXPECT_EQ(LMO_LoadCID("BFM_1", false), nullptr);
  EXPECT_NE(LMO_LoadCID("SND_1", false), nullptr);
  EXPECT_NE(LMO_LoadCID("PAG_1", false), nullptr);
}

TEST_F(LmoTest, DuplicateCidsLoadTheFirstEntryOnly) {
  std::string path = Write("a.lmo", {
    {"TEX_A", Bytes("first")}, {"MTL_M", Bytes("m first")}, {"TEX_A", Bytes("second")}, {"MTL_M", Bytes("m second")},
  });
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  RecordAllTypes();
  EXPECT_TRUE(LMO_LoadAll());
  // Without keep the first entry loads twice; with keep the second lookup finds it consumed.
  EXPECT_EQ(Seen, (std::vector<std::string>{"TEX_A=first", "TEX_A=first", "MTL_M=m first", "-M-"}));
  // The count goes by entries and not by successful loads, so the second MTL_M adds one even
  // though its lookup found nothing. Otherwise the bar could not reach its end.
  EXPECT_EQ(LmoLoadProgress.done, 4);
}

TEST_F(LmoTest, KeptItemsWithoutATargetAreReadConsumedAndDropped) {
  std::string path = Write("a.lmo", {{"MTL_A", Bytes("m")}, {"SND_A", Bytes("s")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  EXPECT_TRUE(LMO_LoadAll());
  // Whether an item is consumed follows from the keep flag of its type row, not from whether a
  // target is set. MTL is a kept type and SND is not.
  EXPECT_EQ(LmoArchives[0].entries[0].consumed, 1);
  EXPECT_EQ(LmoArchives[0].entries[1].consumed, 0);
  EXPECT_FALSE(LMO_SetTypeTarget("TEX", RecordTarget));   // textures go through the texture hooks
  EXPECT_FALSE(LMO_SetTypeTarget("LVL", RecordTarget));
}

TEST_F(LmoTest, ProgressRisesByMoreThanOnePercentAndNeverReachesOne) {
  std::vector<LmoWriteItem> items;
  for (int i = 0; i < 300; i++) items.push_back({"TXT_" + std::to_string(i), Bytes("t")});
  // No row of the type table has this prefix. The item is part of the total but never of the done
  // count, which holds the load at 300 of 301.
  items.push_back({"ZZZ_UNKNOWN", Bytes("z")});
  std::string path = Write("a.lmo", items);
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  std::string quiet = Write("b.lmo", {{"TXT_OTHER", Bytes("x")}});
  ASSERT_TRUE(LMO_OpenArchive(quiet.c_str(), false));   // not counted: neither loaded nor in the total
  LMO_SetLoadingHooks(RecordStart, RecordProgress);
  EXPECT_TRUE(LMO_LoadAll());
  EXPECT_EQ(LmoLoadProgress.total, 301);
  EXPECT_EQ(LmoLoadProgress.done, 300);   // the unknown prefix is never counted
  ASSERT_FALSE(Progress.empty());
  EXPECT_LE(Progress.size(), 100u);
  // A report is sent only when the value has risen by more than 0.01 since the last one. Three
  // items of 301 give 0.00997, which is too little, and four give 0.0133, so about 75 reports come
  // from 300 items.
  for (size_t i = 1; i < Progress.size(); i++) EXPECT_GT(Progress[i] - Progress[i - 1], 0.01f);
  EXPECT_LT(Progress.back(), 1.0f);
  EXPECT_NEAR(Progress.back(), 299.0f / 301.0f, 0.011f);
  EXPECT_FLOAT_EQ(LmoLoadProgress.last, Progress.back());
}

TEST_F(LmoTest, ACompleteLoadEndsOnAReportOfOne) {
  std::vector<LmoWriteItem> items;
  // Two items of 150 make 0.0133, enough for a report, so about 75 are expected and the lower
  // limit of 50 leaves some room.
  for (int i = 0; i < 150; i++) items.push_back({"TXT_" + std::to_string(i), Bytes("t")});
  std::string path = Write("a.lmo", items);
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  LMO_SetLoadingHooks(RecordStart, RecordProgress);
  EXPECT_TRUE(LMO_LoadAll());
  EXPECT_EQ(LmoLoadProgress.done, 150);
  ASSERT_GE(Progress.size(), 50u);
  EXPECT_EQ(Progress.back(), 1.0f);
  // The closing report must come exactly once, also when the last item has already brought the bar
  // to 1.
  EXPECT_EQ(std::count(Progress.begin(), Progress.end(), 1.0f), 1);
  EXPECT_LT(Progress[Progress.size() - 2], 1.0f);
  for (size_t i = 1; i < Progress.size(); i++) EXPECT_GT(Progress[i], Progress[i - 1]);
  EXPECT_EQ(LmoLoadProgress.last, 1.0f);
}

int QuitAfter = 0;
// Counts down per loaded item and sets quit on the one that reaches zero. QuitAfter must be set to
// 1 or more beforehand; from 0 it would go negative and never trigger.
void QuitLoader() {
  RecordLoader();
  if (--QuitAfter == 0) AppState.quit = 1;
}

TEST_F(LmoTest, ALoaderThatSetsQuitStopsTheLoadAfterItsEntry) {
  std::string path = Write("a.lmo", {{"LED_1", Bytes("1")}, {"LED_2", Bytes("2")}, {"LED_3", Bytes("3")},
                                    {"PFX_1", Bytes("p")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  RecordAllTypes();
  QuitAfter = 2;
  LMO_AddFileType("LED", QuitLoader, 1);
  LMO_AddFileType("PFX", RecordLoader, 1);
  EXPECT_FALSE(LMO_LoadAll());
  // LED_2 takes the countdown from 1 to 0, so LED_3 and the whole PFX row are skipped. The build
  // marker comes first because its built-in row stands before the added ones, and it runs even
  // with no materials in the archive.
  EXPECT_EQ(Seen, (std::vector<std::string>{"-M-", "LED_1=1", "LED_2=2"}));
  EXPECT_EQ(LmoLoadProgress.done, 2);
  EXPECT_EQ(Marks, (std::vector<std::string>{"start"}));   // the material log is not reached
  for (float p : Progress) EXPECT_LT(p, 1.0f);             // nor the full bar
}

TEST_F(LmoTest, TheFortiethFileTypeIsFatal) {
  // The pointer is fetched once and used after the additions and the reset, so the table has to be
  // changed in place.
  const LmoFileType* table = LMO_FileTypes();
  int rows = 0;
  while (table[rows].prefix[0]) rows++;
  EXPECT_EQ(rows, 12);
  EXPECT_STREQ(table[5].prefix, "-M-");
  EXPECT_EQ(table[2].keep, 1);
  // Fills every row but the last, which must keep its empty prefix: that is the end mark that
  // loops over the table stop at. The next addition would overwrite it and is therefore fatal.
  for (int i = rows; i < LMO_MAX_FILE_TYPES - 1; i++) LMO_AddFileType("ZZZ", RecordLoader, 0);
  EXPECT_TRUE(Boxes.empty());
  LMO_AddFileType("YYY", RecordLoader, 0);
  EXPECT_TRUE(FatalShown("LMO : Added too many file types."));
  EXPECT_EQ(table[LMO_MAX_FILE_TYPES - 1].prefix[0], 0);   // still ended
  LMO_ResetFileTypes();
  EXPECT_EQ(table[12].prefix[0], 0);
}

/*---- streams -----------------------------------------------------------------*/

std::string ReadAll(FILE* f) {
  std::string s;
  char buffer[7];   // small, so reads cross the buffer edge
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) s.append(buffer, n);
  return s;
}

TEST_F(LmoTest, OpenCidGivesAStreamOverExactlyTheItem) {
  const std::string text = "one\r\ntwo\r\nlone\rcr\r\n";
  // The neighbours hold readable text, so a stream that started too early or ran past its item
  // would show "before" or "after" in the result.
  std::string path = Write("a.lmo", {{"PAG_A", Bytes("before")}, {"TXT_T", Bytes(text)}, {"PAG_C", Bytes("after")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  LMO_LoadCID("PAG_A", false);

  FILE* f = LMO_OpenCID("TXT_T", "rb");
  ASSERT_NE(f, nullptr);
  // Opening a stream changes size and data of the current item but not its CID. After this call
  // the three fields do not describe one item, so use the size and not the name.
  EXPECT_EQ(LmoCurrentItem.size, (int32_t)text.size());
  EXPECT_EQ(LmoCurrentItem.data, nullptr);
  EXPECT_STREQ(LmoCurrentItem.cid, "PAG_A");   // the current CID stays
  EXPECT_EQ(ReadAll(f), text);
  EXPECT_TRUE(std::feof(f));
  // Positions count from the start of the item: "one" with its line end takes bytes 0 to 4, so 5
  // is the 't' of "two". Seeking from the end likewise uses the item's end and not the archive's.
  EXPECT_EQ(std::fseek(f, 5, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(f), 't');
  EXPECT_EQ(std::fseek(f, -1, SEEK_END), 0);
  EXPECT_EQ(std::fgetc(f), '\n');
  EXPECT_EQ(std::fgetc(f), EOF);
  EXPECT_EQ(std::fseek(f, -100, SEEK_SET), -1);
  std::fclose(f);

  for (const char* mode : {"r", "rt", "R"}) {
    SCOPED_TRACE(mode);
    f = LMO_OpenCID("TXT_T", mode);
    ASSERT_NE(f, nullptr);
    // In the text modes each CR LF pair becomes a single LF, and a CR without LF stays. The 19
    // bytes of the item shrink to 16 characters, so its size is not the length of what is read.
    EXPECT_EQ(ReadAll(f), "one\ntwo\nlone\rcr\n");
    std::fclose(f);
  }
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(LmoTest, OpenCidAcceptsOnlyReadingModes) {
  std::string path = Write("a.lmo", {{"TXT_T", Bytes("text")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  int files = OpenFiles();
  // Besides null and the empty string, the list covers writing, appending and each form of '+',
  // wherever the plus stands. A mode starting with 'r' is thus not enough to be accepted.
  for (const char* mode : {(const char*)nullptr, "", "w", "wb", "W", "w+", "a", "ab", "a+", "r+", "rb+", "r+b", "x"}) {
    SCOPED_TRACE(mode ? mode : "none");
    ClearFatal();
    EXPECT_EQ(LMO_OpenCID("TXT_T", mode), nullptr);
    EXPECT_TRUE(FatalShown("LMO_OpenCID used with illegal permissions : TXT_T"));
  }
  EXPECT_EQ(OpenFiles(), files);
  ClearFatal();
  FILE* f = LMO_OpenCID("TXT_T", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "text");   // the archive was never truncated
  EXPECT_EQ(std::fputc('x', f), EOF);
  std::fclose(f);
}

TEST_F(LmoTest, OpenCidOfAVanishedArchiveLogsAndLeaksNothing) {
  std::string path = Write("a.lmo", {{"TXT_T", Bytes("text")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  fs::remove(path);
  int files = OpenFiles();
  // The entry is still known from the open, so the lookup works and opening the file is what
  // fails. This is logged and gives null, while an illegal mode is fatal.
  EXPECT_EQ(LMO_OpenCID("TXT_T", "r"), nullptr);
  EXPECT_EQ(OpenFiles(), files);
  EXPECT_NE(Log().find("LMO_OpenCID : Could Load The Lmo (" + path + ")"), std::string::npos);
  EXPECT_FALSE(AppState.quit);
}

/*---- textures ----------------------------------------------------------------*/

struct FakeSlots {
  // Ids index these arrays directly without a check, so tests must stay within 0 to 99.
  std::string name[100];
  bool        has[100] = {};
  std::vector<std::string> calls;
};
// A global, because the hooks are plain functions with no argument for state. The texture test
// assigns a new FakeSlots before it uses them.
FakeSlots Slots;
const char* SlotName(int32_t id) { return Slots.name[id].c_str(); }
bool SlotHas(int32_t id) { return Slots.has[id]; }
void SlotRelease(int32_t id) {
  Slots.calls.push_back("release " + std::to_string(id));
  Slots.has[id] = false;
  Slots.name[id].clear();
}
void SlotSetName(int32_t id, const char* name) { Slots.name[id] = name; }
// Leaves the name alone on purpose. The name expected afterwards can come only from the reader
// calling SlotSetName, and after the release, since SlotRelease clears it.
int32_t SlotCreate(int32_t id, const uint8_t* data, int32_t size) {
  Slots.calls.push_back("create " + std::to_string(id) + " " + std::string((const char*)data, (size_t)size));
  Slots.has[id] = true;
  return id;
}

TEST_F(LmoTest, TexturesGoThroughTheTextureHooks) {
  std::string path = Write("a.lmo", {{"TEX_LOADINGBACK", Bytes("back")}, {"TEX_EMPTY", {}}, {"TEX_BAR", Bytes("bar")}});
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  EXPECT_EQ(LMO_LoadTexture("TEX_BAR"), 0);            // no texture table yet
  EXPECT_FALSE(LMO_LoadTempTexture(57, "TEX_BAR"));

  Slots = FakeSlots{};
  static const LmoTextureHooks hooks = {TexLoad, SlotCreate, SlotRelease, SlotName, SlotSetName, SlotHas};
  LMO_SetTextureHooks(&hooks);
  EXPECT_EQ(LMO_LoadTexture("TEX_BAR"), 360);
  EXPECT_EQ(Seen, (std::vector<std::string>{"TEX_BAR=bar"}));
  EXPECT_EQ(LMO_LoadTexture("TEX_NONE"), 0);

  // The slot has a name but no texture, and the release is still expected below: the reader calls
  // it before every create, whether or not the slot was filled.
  Slots.name[57] = "TEX_T_00";
  EXPECT_TRUE(LMO_LoadTempTexture(57, "TEX_LOADINGBACK"));
  EXPECT_EQ(Slots.name[57], "TEX_LOADINGBACK");
  EXPECT_EQ(Slots.calls, (std::vector<std::string>{"release 57", "create 57 back"}));
  EXPECT_NE(Log().find("Loading Temporary Texture : TEX_LOADINGBACK"), std::string::npos);

  Slots.calls.clear();
  // Slot names are compared without regard to case, unlike CIDs in the archive. The match returns
  // true before any lookup, so this lower-case name never has to be found there.
  EXPECT_TRUE(LMO_LoadTempTexture(57, "tex_loadingback"));   // already there, by any case
  EXPECT_TRUE(Slots.calls.empty());
  // An item of size 0 counts as a failure here. Both refusals must come before the slot is
  // released, so that a failed load does not cost the slot its old texture.
  EXPECT_FALSE(LMO_LoadTempTexture(58, "TEX_EMPTY"));
  EXPECT_FALSE(LMO_LoadTempTexture(58, "TEX_NONE"));
  EXPECT_TRUE(Slots.calls.empty());
}

/*---- the built content -------------------------------------------------------*/

TEST_F(LmoTest, TheBuiltArchiveOpensWithTheFirstContent) {
  // The macro is a string literal joined with the file name at compile time, so the test reads the
  // archive from the build folder and not from its own temporary one.
  const std::string built = ZEMBROLA_BINARY_DIR "/Zembrola.lmo";
  ASSERT_TRUE(fs::exists(built)) << built << " is made by the default build (target content)";
  ASSERT_TRUE(LMO_OpenArchive(built.c_str(), true));
  EXPECT_TRUE(Boxes.empty());
  for (const char* cid : {"TEX_FX_WHITE", "TEX_LOADINGBACK", "TEX_LOADINGBAR"}) {
    SCOPED_TRACE(cid);
    uint8_t* data = LMO_LoadCID(cid, false);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(LmoCurrentItem.size, 8);
    // Compares the fixed eight-byte PNG signature. The size check before it keeps the comparison
    // inside the block.
    EXPECT_EQ(std::memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0);
  }
  for (const char* cid : {"SND_UI_SELECT", "SND_UI_CLICK"}) {
    SCOPED_TRACE(cid);
    uint8_t* data = LMO_LoadCID(cid, false);
    ASSERT_NE(data, nullptr);
    // A plain WAV header takes 44 bytes, so a larger size means there is sound data behind it, and
    // the reads up to byte 35 stay in range.
    ASSERT_GT(LmoCurrentItem.size, 44);
    EXPECT_EQ(std::memcmp(data, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(data + 8, "WAVEfmt ", 8), 0);
    // WAV stores its numbers low byte first, so the two bytes are joined by hand and the result
    // does not depend on the host. The fixed offsets hold because the format chunk was just found
    // at byte 12, directly behind "WAVE".
    EXPECT_EQ(data[20] | data[21] << 8, 1);    // PCM
    EXPECT_EQ(data[34] | data[35] << 8, 16);   // 16-bit
  }
}

}  // namespace
