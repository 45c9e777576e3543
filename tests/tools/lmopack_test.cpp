// lmopack and the archive writer: manifest checks that name the line, and
// archives that the game's reader opens with every item intact.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "support/files.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/lmopack.h"
#include "tools/lib/manifest.h"

namespace fs = std::filesystem;

namespace {

// Answers each call with OS_ID_CANCEL and ignores its arguments; SetUp installs it as the box hook
// and TearDown takes it out again.
int CountBox(const char*, const char*, uint32_t) { return OS_ID_CANCEL; }

// The reader's archive list, AppState and the box hook are globals, so each test has to start from
// reset ones and leave none of its own behind.
class LmopackTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = testfiles::MakeTempDir("lmopack").string();
    // With an empty dir, Put would write below the file system root. A fatal failure here keeps
    // the test body from running.
    ASSERT_FALSE(dir.empty());
    OS_SetBoxHook(CountBox);
    ERR_ResetState();
    AppState.quit = 0;
    // RoundTripThroughTheGameReader expects its archive at index 0 and a count of 1, so no archive
    // may be left open from before.
    LMO_Shutdown();
  }
  void TearDown() override {
    // Comes before RemoveDir because tests leave archives from that directory open.
    LMO_Shutdown();
    OS_SetBoxHook(nullptr);
    testfiles::RemoveDir(dir);
  }
  void Put(const std::string& name, const std::string& content) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    testfiles::WriteFile(dir + "/" + name, content);
  }
};

TEST(Manifest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
    {"TEX_A a.png\nTEX_B b.png\nTEX_A c.png\n", "line 3: content id TEX_A is already on line 1"},
    {"# comment\n\nTEX_0123456789012345678901234567 a.png\n",
     "line 3: content id TEX_0123456789012345678901234567 is 32 characters long (at most 31)"},
    {"TEX_A a.png\nFOO_B b.png\n", "line 2: content id FOO_B does not start with a known content type"},
    {"TEX_A a.png\n-M-_X x\n", "line 2: content id -M-_X does not start with a known content type"},
    {"TE a.png\n", "line 1: content id TE does not start with a known content type"},
    {"tex_a a.png\n", "line 1: content id tex_a does not start with a known content type"},
    {"TEX_A a.png\r\nSND_B   \r\n", "line 2: content id SND_B has no source file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ManifestLine> lines;
    std::string error;
    EXPECT_FALSE(MANIFEST_Parse(c.text, &lines, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(Manifest, ReadsIdsAndSourcesSkippingCommentsAndBlanks) {
  std::vector<ManifestLine> lines;
  std::string error;
  // 4 + 27 = 31 characters, the longest id allowed.
  const std::string longest = "LVL_" + std::string(27, 'x');
  ASSERT_TRUE(MANIFEST_Parse("# the archive\r\n\n  TEX_A\ttextures/a b.png  \r\n" + longest + " l.lvl", &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, 3);
  EXPECT_EQ(lines[0].cid, "TEX_A");
  EXPECT_EQ(lines[0].source, "textures/a b.png");   // the rest of the line
  EXPECT_EQ(lines[1].line, 4);
  EXPECT_EQ(lines[1].cid, longest);
  // Ties the parser to the prefix list from the reader's header: a prefix added there but unknown
  // to the manifest check fails here.
  for (const char* prefix : LMO_ITEM_PREFIXES) EXPECT_TRUE(MANIFEST_KnownPrefix(std::string(prefix) + "_X"));
}

// Tries both ends of the range: 32 characters is one too many, and an empty id is one too few.
TEST(ArchiveWriter, RefusesIdsThatDoNotFit) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(LMOW_Build({{std::string(32, 'T'), {}}}, &out, &error));
  EXPECT_NE(error.find("1 to 31 characters"), std::string::npos);
  EXPECT_FALSE(LMOW_Build({{"", {}}}, &out, &error));
}

TEST_F(LmopackTest, RoundTripThroughTheGameReader) {
  Put("src/a.txt", "alpha\r\n");
  Put("gen/sounds/b.wav", std::string(1000, 'b'));
  // The same relative path exists under gen, which is in o.search, and beside the manifest. The
  // search directory has to win.
  Put("src/sounds/b.wav", "shadowed by the generated file");
  Put("src/empty.pag", "");
  std::string binary;
  // Every byte value once, zero included, so data cut at a terminator or changed as text would
  // show up.
  for (int i = 0; i < 256; i++) binary += (char)i;
  Put("src/c.bin", binary);
  // The first three sources are relative, the last is an absolute path.
  Put("src/manifest.txt", "TXT_A a.txt\nSND_B sounds/b.wav\nPAG_EMPTY empty.pag\nBFM_C " + dir + "/src/c.bin\n");

  LmoPackOptions o;
  o.manifests = {dir + "/src/manifest.txt"};
  o.output = dir + "/out.lmo";
  o.search = {dir + "/gen"};
  o.depfile = dir + "/out.d";
  std::string error;
  ASSERT_TRUE(LMOPACK_Pack(o, &error)) << error;

  ASSERT_TRUE(LMO_OpenArchive(o.output.c_str(), true));
  ASSERT_EQ(LmoArchiveCount, 1);
  const LmoArchive& a = LmoArchives[0];
  ASSERT_EQ(a.count, 4);
  const char* cids[] = {"TXT_A", "SND_B", "PAG_EMPTY", "BFM_C"};
  const std::string datas[] = {"alpha\r\n", std::string(1000, 'b'), "", binary};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(cids[i]);
    EXPECT_STREQ(a.entries[i].cid, cids[i]);   // manifest order
    EXPECT_EQ(a.entries[i].offset % LMO_DATA_ALIGN, 0);
    uint8_t* data = LMO_LoadCID(cids[i], false);
    // Holds for PAG_EMPTY too: an item of size 0 still loads as a non-null pointer.
    ASSERT_NE(data, nullptr);
    // The length comes from LmoCurrentItem, which describes the item just loaded, so it is read
    // before the next LMO_LoadCID.
    EXPECT_EQ(std::string((const char*)data, (size_t)LmoCurrentItem.size), datas[i]);
  }
  // Data starts right after the header and four entries, rounded up to a multiple of 16: a sum of
  // 100 would give 115 / 16 * 16 = 112.
  EXPECT_EQ(a.entries[0].offset, (LMO_HEADER_SIZE + 4 * LMO_ENTRY_SIZE + 15) / 16 * 16);
  // The last item is the 256 bytes of c.bin, and no padding follows it.
  EXPECT_EQ(fs::file_size(o.output), (uintmax_t)(a.entries[3].offset + 256));
  EXPECT_FALSE(AppState.quit);

  std::ifstream in(o.depfile);
  std::string dep((std::istreambuf_iterator<char>(in)), {});
  // rfind with position 0 matches only at the start, so the rule's target must open the file.
  EXPECT_EQ(dep.rfind(o.output + ":", 0), 0u);
  EXPECT_NE(dep.find(dir + "/gen/sounds/b.wav"), std::string::npos);
  // The dependency file lists the source really packed, not the shadowed one, or a change to the
  // generated file would not trigger a rebuild.
  EXPECT_EQ(dep.find(dir + "/src/sounds/b.wav"), std::string::npos);
}

TEST_F(LmopackTest, AProblemNamesTheManifestLineAndWritesNothing) {
  // The first line is good, yet one bad line is enough to leave no archive at all.
  Put("manifest.txt", "TEX_A a.png\nTEX_B missing.png\n");
  Put("a.png", "a");
  LmoPackOptions o;
  o.manifests = {dir + "/manifest.txt"};
  o.output = dir + "/out.lmo";
  std::string error;
  EXPECT_FALSE(LMOPACK_Pack(o, &error));
  EXPECT_EQ(error, o.manifests[0] + ": line 2: source file missing.png not found");
  EXPECT_FALSE(fs::exists(o.output));

  Put("manifest.txt", "TEX_A a.png\nTEX_A a.png\n");
  EXPECT_FALSE(LMOPACK_Pack(o, &error));
  EXPECT_EQ(error, o.manifests[0] + ": line 2: content id TEX_A is already on line 1");
  EXPECT_FALSE(fs::exists(o.output));

  // Several manifests pack in order, each source found beside its own
  // manifest; an id may stand once in all of them.
  Put("manifest.txt", "TEX_A a.png\n");
  Put("more/b.png", "b");
  Put("more/manifest.txt", "TEX_B b.png\nTEX_A b.png\n");
  o.manifests.push_back(dir + "/more/manifest.txt");
  EXPECT_FALSE(LMOPACK_Pack(o, &error));
  EXPECT_EQ(error, o.manifests[1] + ": line 2: content id TEX_A is already in " + o.manifests[0] + ": line 1");
  EXPECT_FALSE(fs::exists(o.output));
  Put("more/manifest.txt", "TEX_B b.png\n");
  ASSERT_TRUE(LMOPACK_Pack(o, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(o.output.c_str(), true));
  ASSERT_EQ(LmoArchives[LmoArchiveCount - 1].count, 2);
  EXPECT_STREQ(LmoArchives[LmoArchiveCount - 1].entries[1].cid, "TEX_B");
  fs::remove(o.output);
  EXPECT_FALSE(fs::exists(o.output));
}

// The command itself, as the content build runs it.
TEST_F(LmopackTest, TheCommandReportsAndFails) {
  const std::string tool = ZEMBROLA_BINARY_DIR "/tools/lmopack";
  ASSERT_TRUE(fs::exists(tool)) << tool << " is built by the default build";
  // No b.wav is written, yet the expected message is about the prefix: ids are checked before
  // sources are looked up.
  Put("manifest.txt", "TEX_A a.png\nWAV_B b.wav\n");
  Put("a.png", "a");
  // popen hands over standard output only, so standard error is merged into it to catch the
  // message.
  const std::string command = tool + " " + dir + "/manifest.txt " + dir + "/out.lmo 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512] = {};
  size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, p);
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(std::string(buffer, n),
            "lmopack: " + dir + "/manifest.txt: line 2: content id WAV_B does not start with a known content type\n");

  Put("manifest.txt", "TEX_A a.png\n");
  p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  n = std::fread(buffer, 1, sizeof(buffer) - 1, p);
  // pclose waits for the command to end, so its output file can be checked afterwards.
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
  // A successful run prints nothing on either stream.
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(fs::exists(dir + "/out.lmo"));
}

}  // namespace
