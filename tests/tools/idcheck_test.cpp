// idcheck: the content ids a small source tree names, checked against its
// manifest, language table and allow file; what counts as an id in the
// code and what does not; the tool failing the build with file and line.
#include "tools/lib/idcheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

class IdcheckTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = testfiles::MakeTempDir("idcheck").string();
    ASSERT_FALSE(dir.empty());
    // The fixture tree: two modules, a manifest, a language table.
    Put("content/manifests/a.txt",
        "# items\nTEX_WALL textures/wall.png\nSND_DING sounds/ding.wav\nBFM_COLOR01 meshes/c1.bfm\n"
        "BFM_COLOR02 meshes/c2.bfm\nTEX_B_RED textures/b.png\nOGG_TUNE music/tune.ogg\n");
    Put("content/manifests/b.txt", "MTL_WALL materials/wall.mtl\n");
    for (const char* source : {"textures/wall.png", "sounds/ding.wav", "meshes/c1.bfm", "meshes/c2.bfm",
                               "textures/b.png", "music/tune.ogg", "materials/wall.mtl"})
      Put(std::string("content/") + source, "x");
    Put("content/text/english.lang", "// texts\nT_HELLO\t\"Hello\"\n  T_BYE \"Bye\"\n");
    options.manifests = {dir + "/content/manifests/a.txt", dir + "/content/manifests/b.txt"};
    options.languages = {dir + "/content/text/english.lang"};
    options.sources = {dir + "/game"};
  }
  void TearDown() override { testfiles::RemoveDir(dir); }
  void Put(const std::string& name, const std::string& content) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    testfiles::WriteFile(dir + "/" + name, content);
  }
  // The ids found missing, as "file:line id".
  std::vector<std::string> Missing() {
    std::vector<IdcheckFinding> missing;
    std::string error;
    stale.clear();
    EXPECT_TRUE(IDCHECK_Run(options, &missing, &stale, &error)) << error;
    std::vector<std::string> out;
    for (const IdcheckFinding& f : missing)
      out.push_back(fs::path(f.file).filename().string() + ":" + std::to_string(f.line) + " " + f.id);
    return out;
  }
  IdcheckOptions options;
  std::vector<std::string> stale;
};

TEST_F(IdcheckTest, LiteralsAreFoundOutsideCommentsAndCharacters) {
  const std::string source =
      "// \"TEX_IN_A_COMMENT\"\n"                        // 1
      "/* \"TEX_IN_A_BLOCK\"\n   still */ f(\"A\");\n"   // 2-3
      "char q = '\"'; g(\"B \\\" C\");\n"                 // 4: a quote character, an escaped quote
      "int n = 1'000; h(\"D\");\n"                        // 5: a digit separator
      "auto r = R\"x(E \"F\" )\" G)x\"; i(\"H\");\n"      // 6: a raw string
      "j(\"I\\\n J\");\n";                                // 7-8: a line joined by a backslash
  std::vector<std::pair<int, std::string>> found;
  for (const IdcheckLiteral& l : IDCHECK_Literals(source)) found.push_back({l.line, l.text});
  const std::vector<std::pair<int, std::string>> want = {
      {3, "A"}, {4, "B \" C"}, {5, "D"}, {6, "E \"F\" )\" G"}, {6, "H"}, {7, "I J"}};
  EXPECT_EQ(found, want);
}

TEST_F(IdcheckTest, EachKindOfIdIsCheckedWhereTheCodeNamesIt) {
  Put("game/a.cpp",
      "// TEX_NOT_ASKED: only in a comment\n"
      "Load(\"TEX_WALL\");\n"                       // 2: there
      "Load(\"TEX_GONE\");\n"                       // 3: missing
      "Log(\"TEX_Load : no %s\");\n"                // 4: a message, no id
      "Play(\"SND_DING\"); Play(\"SND_TUNE\");\n"   // 5: there; missing (no alias yet)
      "Name(\"BFM_COLOR%02d\", n);\n"               // 6: a pattern that matches
      "Name(\"BFM_SHAPE%02d\", n);\n"               // 7: one that matches nothing
      "Stem(\"TEX_B_\"); Stem(\"TEX_Q_\");\n"       // 8: a stem that begins an id; one that begins none
      "Every(\"MTL_\");\n"                          // 9: the bare prefix of every id
      "Say(\"T_HELLO\"); Say(\"T_BYE\"); Say(\"T_WHAT\");\n"   // 10: texts; the last is missing
      "Mus(\"MUS_TITLE\"); Other(\"XYZ_ABC\");\n");   // 11: no archive prefix
  Put("game/b.h", "inline const char* k = \"MTL_WALL\";\ninline const char* m = \"MTL_ROOF\";\n");
  Put("game/c.pag", "// a page: \"T_IN_A_COMMENT\"\nTXT \"T_HELLO\" 0.5 0.5\nPIC \"TEX_NOPE\" 0 0\nPIC \"plain\" 0 0\n");
  Put("game/notes.txt", "\"TEX_NOT_A_SOURCE\"\n");
  const std::vector<std::string> want = {"a.cpp:3 TEX_GONE", "a.cpp:5 SND_TUNE", "a.cpp:7 BFM_SHAPE%02d",
                                         "a.cpp:8 TEX_Q_",   "a.cpp:10 T_WHAT",  "b.h:2 MTL_ROOF",
                                         "c.pag:3 TEX_NOPE"};
  EXPECT_EQ(Missing(), want);
}

TEST_F(IdcheckTest, TheAllowFileExcusesIdsWithAReason) {
  Put("game/a.cpp",
      "Load(\"TEX_MADE\"); Load(\"PFX_RED_A\"); Load(\"PFX_RED_B\"); Load(\"PFX_BLUE_A\");\n"
      "Play(\"SND_TUNE\"); Slot(\"TEX_T_%02d\"); Opt(\"TXT_EXTRA_1\"); Load(\"TEX_STILL_MISSING\");\n");
  Put("content/allowed.txt",
      "# why each needs no item\n"
      "TEX_MADE        made by the code\n"
      "PFX_{RED,GREEN}_{A,B}   colour variants\n"
      "alias SND_ OGG_ streams found by the name after the prefix\n"
      "TEX_T_%02d      slot names\n"
      "TXT_EXTRA_*     optional\n"
      "TEX_WALL        there by now\n"
      "SND_UNUSED      nothing names it\n");
  options.allow = dir + "/content/allowed.txt";
  const std::vector<std::string> want = {"a.cpp:1 PFX_BLUE_A", "a.cpp:2 TEX_STILL_MISSING"};
  EXPECT_EQ(Missing(), want);
  // Lines no longer needed are named, for a warning.
  ASSERT_EQ(stale.size(), 4u);
  EXPECT_NE(stale[0].find(":3: PFX_GREEN_A is not needed"), std::string::npos) << stale[0];
  EXPECT_NE(stale[1].find(":3: PFX_GREEN_B is not needed"), std::string::npos) << stale[1];
  EXPECT_NE(stale[2].find(":7: TEX_WALL is there now"), std::string::npos) << stale[2];
  EXPECT_NE(stale[3].find(":8: SND_UNUSED is not needed"), std::string::npos) << stale[3];
}

TEST_F(IdcheckTest, BadInputIsAnErrorNamingIt) {
  Put("game/a.cpp", "Load(\"TEX_WALL\");\n");
  struct Case {
    const char* allow;
    const char* error;
  } cases[] = {
      {"TEX_NO_REASON\n", "allowed.txt:1: TEX_NO_REASON has no reason"},
      {"# fine\nalias SND_ OGG_\n", "allowed.txt:2: an alias is"},
      {"tex_small why\n", "allowed.txt:1: tex_small is no content id"},
      {"TEX_{A,B why\n", "allowed.txt:1: TEX_{A,B has a brace that is not closed"},
  };
  for (const Case& c : cases) {
    Put("content/allowed.txt", c.allow);
    options.allow = dir + "/content/allowed.txt";
    std::vector<IdcheckFinding> missing;
    std::string error;
    EXPECT_FALSE(IDCHECK_Run(options, &missing, &stale, &error)) << c.allow;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  options.allow.clear();
  options.manifests.push_back(dir + "/content/manifests/none.txt");
  std::vector<IdcheckFinding> missing;
  std::string error;
  EXPECT_FALSE(IDCHECK_Run(options, &missing, &stale, &error));
  EXPECT_NE(error.find("none.txt: cannot be read"), std::string::npos) << error;
  options.manifests.pop_back();
  Put("content/manifests/twice.txt", "TEX_WALL textures/wall.png\n");
  options.manifests.push_back(dir + "/content/manifests/twice.txt");
  EXPECT_TRUE(IDCHECK_Run(options, &missing, &stale, &error)) << "an id in two manifests is lmopack's to refuse";
}

// The tool as the content build runs it: a missing id fails it with the
// file and line, and no stamp is written; a clean tree passes.
TEST_F(IdcheckTest, TheToolFailsTheBuildOnAMissingId) {
  Put("game/a.cpp", "Load(\"TEX_WALL\");\nLoad(\"TEX_GONE\");\n");
  const std::string stamp = dir + "/checked";
  const std::string command = std::string(ZEMBROLA_BINARY_DIR) + "/tools/idcheck -m " + options.manifests[0] +
                              " -m " + options.manifests[1] + " -l " + options.languages[0] + " -o " + stamp + " " +
                              dir + "/game 2>" + dir + "/err.txt";
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = testfiles::ReadFile(dir + "/err.txt");
  EXPECT_NE(err.find(dir + "/game/a.cpp:2: error: content id TEX_GONE is in no manifest"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(stamp));

  Put("game/a.cpp", "Load(\"TEX_WALL\");\n");
  status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0) << testfiles::ReadFile(dir + "/err.txt");
  EXPECT_TRUE(fs::exists(stamp));
}

}  // namespace
