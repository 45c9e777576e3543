// High-score submission: the score lines, the encoded query checked against
// a hand-computed value and decoded as the score page would, the addresses
// opened through the platform, long submissions, and addresses of other
// schemes refused; and the score pages on the real device.
#include "game/hiscore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages_fixture.h"
#include "shell/fixture.h"

namespace {

class HiscoreTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    HISCORE_SetSite(nullptr);
    HISCORE_Clear();
  }
  void TearDown() override {
    HISCORE_SetSite(nullptr);
    HISCORE_Clear();
    ShellTest::TearDown();
  }
};

const std::string kPage = "https://www.harrowfen.example/scores/Zembrola/Scores.htm";

int Hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// What the score page does with the value: the plain text back, or "" when
// the check byte, the marker or the end does not match.
std::string Decode(const std::string& value) {
  if (value.size() < 6 || value.size() % 2 || value.substr(value.size() - 2) != "00") return "";
  const int check = Hex(value[0]) * 16 + Hex(value[1]);
  if (Hex(value[2]) * 16 + Hex(value[3]) != HISCORE_FORMAT_MARKER) return "";
  std::string plain;
  int sum = HISCORE_CHECK_START;
  for (size_t i = 4, n = 0; i + 2 < value.size(); i += 2, n++) {
    const int b = (Hex(value[i]) * 16 + Hex(value[i + 1])) ^ (HISCORE_Table[n % HISCORE_TABLE_SIZE] | 0x80);
    plain += (char)b;
    sum += (int8_t)b;
  }
  return (sum & 0xFF) == check ? plain : "";
}

TEST_F(HiscoreTest, TheValueIsTheScrambledTextInHex) {
  // Worked out by hand from the table: check byte, marker, the text, "00".
  EXPECT_EQ(HISCORE_Encode("Zembrola\nPuzzle 100 7\n"), "3C01E6F4B3E5D084F8B8C2FF86C4FFF684BDF588BFF291ED00");
  std::string high;
  for (int i = 0; i < 300; i++) high += (char)(i * 37 + 128);
  EXPECT_EQ(Decode(HISCORE_Encode(high)), high) << "signed bytes in the check, the table repeated";
}

TEST_F(HiscoreTest, LinesAreWrittenAsTheScoreTableWants) {
  HISCORE_Add("Puzzle", 12345, "37");
  HISCORE_Add("Classic", 800, nullptr);
  HISCORE_Add("Large", 9, "");
  HISCORE_Add("Wall", 7, "two words here");
  HISCORE_Add(std::string(80, 'n').c_str(), 1, std::string(80, 'l').c_str());
  ASSERT_EQ(HiscoreState.count, 5);
  EXPECT_STREQ(HiscoreState.lines[1].level, "---");
  EXPECT_STREQ(HiscoreState.lines[2].level, "---");
  EXPECT_STREQ(HiscoreState.lines[3].level, "two-words-here");
  EXPECT_EQ(std::string(HiscoreState.lines[4].name), std::string(63, 'n'));
  EXPECT_EQ(std::string(HiscoreState.lines[4].level), std::string(63, 'l'));
  for (int i = 5; i < 12; i++) HISCORE_Add("More", i, nullptr);
  EXPECT_EQ(HiscoreState.count, HISCORE_LINES) << "an eleventh line is dropped";
  EXPECT_EQ(HiscoreState.lines[9].score, 9);
}

TEST_F(HiscoreTest, SubmittingOpensTheScorePage) {
  // No lines: the bare page.
  HISCORE_Submit();
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0], kPage);
  // With lines: the page with the submission, and the lines are gone.
  HISCORE_Add("Puzzle", 100, "7");
  HISCORE_Add("Doughnut", 2500, nullptr);
  HISCORE_Submit();
  EXPECT_EQ(HiscoreState.count, 0);
  ASSERT_EQ(fixture::opened.size(), 2u);
  const std::string url = fixture::opened[1];
  const std::string query = kPage + "?submit=";
  ASSERT_EQ(url.rfind(query, 0), 0u) << url;
  EXPECT_EQ(Decode(url.substr(query.size())), "Zembrola\nPuzzle 100 7\nDoughnut 2500 ---\n");
  EXPECT_NE(Log().find("Opening URL = \"" + url + "\""), std::string::npos);
}

// Names and level titles come from files: a line end inside one must not
// make a score line of its own.
TEST_F(HiscoreTest, ControlCodesInNamesAndLevelsStayInTheirLine) {
  HISCORE_Add("Bo\nMallory 999999 Puzzle", 10, "Sym\r\nmetry\t1");
  EXPECT_STREQ(HiscoreState.lines[0].name, "Bo-Mallory 999999 Puzzle");
  EXPECT_STREQ(HiscoreState.lines[0].level, "Sym--metry-1");
  const std::string url = HISCORE_Address();
  const std::string query = kPage + "?submit=";
  ASSERT_EQ(url.rfind(query, 0), 0u) << url;
  EXPECT_EQ(Decode(url.substr(query.size())), "Zembrola\nBo-Mallory 999999 Puzzle 10 Sym--metry-1\n");
}

TEST_F(HiscoreTest, LongSubmissionsLeaveWholeLinesOut) {
  for (int i = 0; i < HISCORE_LINES; i++) HISCORE_Add(std::string(63, 'a' + i).c_str(), 1000000 + i, std::string(63, 'z').c_str());
  int32_t sent = -1;
  const std::string address = HISCORE_Address(&sent);
  EXPECT_LE((int32_t)address.size(), HISCORE_ADDRESS_MAX);
  ASSERT_GT(sent, 0);
  EXPECT_LT(sent, HISCORE_LINES);
  std::string expected = "Zembrola\n";
  for (int i = 0; i < sent; i++) expected += std::string(63, 'a' + i) + " " + std::to_string(1000000 + i) + " " + std::string(63, 'z') + "\n";
  EXPECT_EQ(Decode(address.substr(address.find('=') + 1)), expected);
  HISCORE_Submit();
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0], address) << "opened whole, never cut";
  EXPECT_NE(Log().find("High scores : " + std::to_string(sent) + " of 10 lines sent"), std::string::npos);
}

TEST_F(HiscoreTest, OnlyWebAddressesAreOpened) {
  for (const char* site : {"ftp://scores.example", "file:///etc", "javascript:alert(1)//", "scores.example"}) {
    SCOPED_TRACE(site);
    HISCORE_SetSite(site);
    HISCORE_Add("Puzzle", 1, "1");
    HISCORE_Submit();
    EXPECT_TRUE(fixture::opened.empty());
  }
  EXPECT_NE(Log().find("Only http and https addresses are opened"), std::string::npos);
  HISCORE_SetSite("http://local.example/base");
  HISCORE_Submit();
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0], "http://local.example/base/Zembrola/Scores.htm");
}

TEST_F(HiscoreTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(HISCORE_PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(HISCORE_PercentEncode("a b&c=d?#/%\xe9"), "a%20b%26c%3Dd%3F%23%2F%25%E9");
}

/*---- the score pages ----*/

class HiscorePages : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    HiscoreState = HiscoreStateRec{};
    HISCORE_SetSite(nullptr);
  }
  void TearDown() override {
    HiscoreState = HiscoreStateRec{};
    PageDeviceTest::TearDown();
  }
  // Over a white screen, so that the shade shows as the grey it leaves.
  bool Screen() override {
    DEV_Clear(true, 255, 255, 255);
    const bool closed = HISCORE_Dialog(true);
    std::vector<uint32_t> pixels((size_t)Config.width * Config.height);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(pixels.data(), (uint32_t)Config.width, (uint32_t)Config.height), GFX_OK);
    corner = pixels[2 * (size_t)Config.width + 2];
    return closed;
  }
  // Red of the frame's pixel near the top-left corner, outside every page.
  int CornerRed() const { return (int)((corner >> 16) & 0xFF); }
  uint32_t corner = 0;
  bool Escape() { return Key(VK_ESCAPE); }
  int Resets() const {
    return (int)fixture::Count(fixture::ReadFile((dir / "Log.txt").string()), "DEV_Reset (from HighScores)");
  }
};

TEST_F(HiscorePages, ViewingOpensThePageWithoutAQuery) {
  EXPECT_FALSE(Frame());
  ASSERT_STREQ(PageSlots[0].name, "PAG_HSOPTIONS");
  EXPECT_EQ(UTF_ToUtf8(PAGE_FindText("info1", 0)->text), "T_HS_03");
  EXPECT_EQ(UTF_ToUtf8(PAGE_FindText("info2", 0)->text), "T_HS_04");
  EXPECT_TRUE(PAGE_FindText("submit", 0)->disabled) << "no line to send";
  EXPECT_EQ(CornerRed(), 255) << "no shade while no page is open over the options";
  EXPECT_FALSE(Click(0, "view"));
  EXPECT_TRUE(HiscoreState.confirmOpen);
  EXPECT_FALSE(Frame());
  ASSERT_STREQ(PageSlots[1].name, "PAG_HSCONFIRM");
  EXPECT_EQ(UTF_ToUtf8(PAGE_FindText("info1", 1)->text), "T_HS_07");
  // The shade of level 0.2 darkens what lies under it by a fifth.
  EXPECT_NEAR(CornerRed(), 204, 3);
  EXPECT_FALSE(Click(1, "yes"));
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0], kPage);
  EXPECT_FALSE(HiscoreState.confirmOpen);
  EXPECT_FALSE(HiscoreState.restoreOpen) << "in a window nothing needs restoring";
  EXPECT_TRUE(Click(0, "back"));
}

TEST_F(HiscorePages, SubmittingFromFullScreenAsksToGoBack) {
  HISCORE_Add("Puzzle", 2500, "12");
  Frame();
  EXPECT_FALSE(PAGE_FindText("submit", 0)->disabled);
  Click(0, "submit");
  EXPECT_TRUE(HiscoreState.keepLines);
  Config.windowed = 0;   // as if the game ran full screen
  Frame();
  Click(1, "yes");
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0].rfind(kPage + "?submit=", 0), 0u);
  EXPECT_EQ(Decode(fixture::opened[0].substr(kPage.size() + 8)), "Zembrola\nPuzzle 2500 12\n");
  ASSERT_TRUE(HiscoreState.restoreOpen);
  Frame();
  ASSERT_STREQ(PageSlots[1].name, "PAG_HSRESTORE");
  EXPECT_EQ(UTF_ToUtf8(PAGE_FindText("info1", 1)->text), "T_HS_08");
  Click(1, "no");
  EXPECT_FALSE(HiscoreState.restoreOpen);
  EXPECT_EQ(Resets(), 0);
  // Viewing again, from full screen, and going back to it resets the device once.
  Config.windowed = 0;
  Click(0, "view");
  Frame();
  Click(1, "yes");
  EXPECT_EQ(HiscoreState.count, 0) << "viewing drops the lines";
  EXPECT_EQ(fixture::opened.back(), kPage);
  ASSERT_TRUE(HiscoreState.restoreOpen);
  Frame();
  Click(1, "yes");
  EXPECT_EQ(Config.windowed, 0);
  EXPECT_EQ(Resets(), 1);
}

TEST_F(HiscorePages, EscapeClosesTheInnermostPage) {
  Frame();
  Click(0, "view");
  Config.windowed = 0;
  Frame();
  Click(1, "yes");
  ASSERT_TRUE(HiscoreState.restoreOpen);
  EXPECT_FALSE(Escape());
  EXPECT_FALSE(HiscoreState.restoreOpen);
  Click(0, "view");
  ASSERT_TRUE(HiscoreState.confirmOpen);
  EXPECT_FALSE(Escape());
  EXPECT_FALSE(HiscoreState.confirmOpen);
  EXPECT_TRUE(Escape()) << "with nothing open the dialog closes";
  EXPECT_EQ(KeyState.pressed[VK_ESCAPE], 0);
}

}  // namespace
