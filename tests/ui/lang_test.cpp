// The language table: reading language files from byte fixtures, the
// override and loose files, look-ups, parameters, case changes, the name
// characters and the conversions.
#include "ui/lang.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/file.h"
#include "shell/key.h"
#include "ui_fixture.h"

namespace {

using ui_fixture::Bom;
using ui_fixture::Bytes;
using ui_fixture::Narrow;

// Builds language files in memory, has the language code read them and checks the table and the
// look-ups that follow. Some tests hand the bytes straight to LANG_ReadText, which only adds
// entries, so they inspect the table itself. Others go through LANG_Load, from an archive or a
// loose file, and then ask by id, because the look-ups rely on the sorted, indexed table it
// leaves. The table, the parameters, the key state and LANG_Id are shared globals, so tests that
// run several cases reset what the last one left.
class Language : public ui_fixture::UiTest {
 protected:
  // Builds the table from an archive holding the main file and, when given, the override.
  void Load(const std::string& main, const std::string* override = nullptr) {
    std::vector<LmoWriteItem> items = {{"TXT_LANGUAGE", Bytes(main)}};
    if (override) items.push_back({"TXT_LANGUAGEEX", Bytes(*override)});
    OpenArchive(items);
    LANG_Load();
  }
  // An unknown id comes back as itself, so a result equal to the id means that no entry was found.
  static std::string Text(const char* id) { return Narrow(TEXT_LookupA(id)); }
  // The entry's stored text, found by a walk over the whole table.
  static std::string Stored(const char16_t* id) {
    // The walk needs neither sorting nor index, so it also works right after LANG_ReadText. The
    // test for a null text skips the terminator that LANG_Load puts at the end.
    for (int32_t i = 0; i < LanguageTable.count; i++)
      if (LanguageTable.entries[i].text && UTF_Cmp(LanguageTable.entries[i].id, id) == 0)
        return Narrow(LanguageTable.entries[i].text);
    // A marker rather than an empty string keeps a missing entry apart from one whose text is
    // empty.
    return "(none)";
  }
};

/*---- reading ----*/

struct ReadCase {
  const char* name;
  std::string file;
  std::string fatal;     // the report, empty when the file reads
  const char16_t* id;    // an entry to look at, without T_
  std::string text;      // its text ("(none)" when it must not exist)
};

TEST_F(Language, ReadsEntriesAndRefusesBrokenFiles) {
  // One character over the longest id: 15 are accepted, 16 are refused, and the report then shows
  // the first 15.
  const std::string longId(16, 'X');
  const std::string longLine(4096, 'a');
  // With one quote this makes the 4095 of its case. The whole line, T_L and both quotes included,
  // is 4100 characters long and still reads, so the limit does not count from the start of the
  // line.
  const std::string fullLine(4094, 'a');
  // A refused file keeps the entries read before the fault, as A in "ends inside the id" shows.
  // The NUL case gives its length, 8 + 1 + 8 = 17 bytes, because a string built from the bare
  // literal would stop at the NUL.
  const ReadCase cases[] = {
    {"plain", Bom("T_HELLO\t\"Hello\"\n"), "", u"HELLO", "Hello"},
    {"blank before the quote", Bom("T_HELLO   \"Hello there\"\n"), "", u"HELLO", "Hello there"},
    {"comments and blank lines", Bom("// a comment T_NOT \"x\"\n\n\t\nT_A\t\"one\"\r\n/ also a comment\nT_B \"two\""),
     "", u"B", "two"},
    {"a comment hides its T_", Bom("// T_NOT \"x\"\nT_A \"a\"\n"), "", u"NOT", "(none)"},
    {"text between entries is free", Bom("junk T junk\nT_A \"a\" trailing\n"), "", u"A", "a"},
    {"four quotes", Bom("T_X \"a \"b\" c\"\n"), "", u"X", "a \"b\" c"},
    {"CR ends the line", Bom("T_X \"one\"\rT_Y \"two\"\r"), "", u"Y", "two"},
    {"no byte-order mark", "T_HELLO \"Hello\"\n", "Language file is not UTF8.", u"HELLO", "(none)"},
    {"no closing quote", Bom("T_HELLO \"Hello\n"), "Invalid String Detected : HELLO", u"HELLO", "(none)"},
    // The line without a quote is refused; it does not take the next entry's text.
    {"no quote on the id's line", Bom("T_FIRST\nT_SECOND \"two\"\n"), "Invalid String Detected : FIRST", u"SECOND",
     "(none)"},
    {"no quote at all", Bom("T_FIRST  \nT_SECOND \"two\"\n"), "Invalid String Detected : FIRST", u"FIRST", "(none)"},
    {"ends inside the id", Bom("T_A \"a\"\nT_HALF"), "Invalid String Detected : HALF", u"A", "a"},
    {"ends after the opening quote", Bom("T_A \"a\"\nT_HALF \"te"), "Invalid String Detected : HALF", u"A", "a"},
    {"an empty id", Bom("T_ \"x\"\n"), "Invalid String Detected : ", u"", "(none)"},
    {"15-character id", Bom("T_" + std::string(15, 'X') + " \"ok\"\n"), "", u"XXXXXXXXXXXXXXX", "ok"},
    {"16-character id", Bom("T_" + longId + " \"no\"\n"), "Language id too long : XXXXXXXXXXXXXXX", u"XXXXXXXXXXXXXXX",
     "(none)"},
    {"line of 4095 characters", Bom("T_L \"" + fullLine + "\"\n"), "", u"L", fullLine},
    {"line over 4095 characters", Bom("T_L \"" + longLine + "\"\n"), "Language line too long : L", u"L", "(none)"},
    // Reading stops at a byte that is no UTF-8 lead, at a NUL and at a cut sequence.
    {"invalid lead byte ends the file", Bom("T_A \"a\"\n\x80T_B \"b\"\n"), "", u"B", "(none)"},
    {"NUL ends the file", Bom(std::string("T_A \"a\"\n\0T_B \"b\"\n", 17)), "", u"B", "(none)"},
    {"cut sequence ends the file", Bom("T_A \"a\xE2\x82"), "Invalid String Detected : A", u"A", "(none)"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // LANG_ReadText adds to the table that is there, so without this an entry from an earlier case
    // could answer for this one.
    ResetText();
    // The recorded boxes and the error state go too, so that the report compared below is this
    // case's own.
    fixture::boxes.clear();
    ERR_ResetState();
    const std::vector<uint8_t> bytes = Bytes(c.file);
    EXPECT_EQ(LANG_ReadText(bytes.data(), bytes.size(), false), c.fatal.empty());
    EXPECT_EQ(ui_fixture::UiTest::Fatal(), c.fatal);
    EXPECT_EQ(Stored(c.id), c.text);
  }
}

TEST_F(Language, DecodesUtf8AndCutsBeyondSixteenBits) {
  // Sequences of two, three and four bytes in one text: C3 A9 is U+00E9, E2 82 AC is U+20AC and F0
  // 9F 98 80 is U+1F600.
  const std::string file = Bom("T_U \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n");
  const std::vector<uint8_t> bytes = Bytes(file);
  ASSERT_TRUE(LANG_ReadText(bytes.data(), bytes.size(), false));
  const char16_t* text = LanguageTable.entries[0].text;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], u'\u00E9');
  EXPECT_EQ(text[1], u'\u20AC');
  EXPECT_EQ(text[2], (char16_t)0xF600);   // U+1F600 keeps its low 16 bits
  // The four-byte character took one unit and not a surrogate pair, so the terminator follows at
  // index 3.
  EXPECT_EQ(text[3], 0);

  // The reader on its own: the following bytes are not tested, the end is.
  const uint8_t two[] = {0xC3, 0x29};
  size_t pos = 0;
  // 0x29 is an ordinary ")" and not a continuation byte, yet its low six bits are used: 0xC0 |
  // 0x29 = 0xE9, the same result as for C3 A9.
  EXPECT_EQ(LANG_ReadChar(two, sizeof two, &pos), (0x03 << 6) | 0x29);
  const uint8_t cut[] = {0xF0, 0x9F};
  pos = 0;
  EXPECT_EQ(LANG_ReadChar(cut, sizeof cut, &pos), -1);
  // The position moves to the end although only two of the four bytes were there, so a loop over
  // the data stops here.
  EXPECT_EQ(pos, sizeof cut);
}

TEST_F(Language, RefusesMoreEntriesThanTheTableHolds) {
  const std::vector<uint8_t> first = Bytes(Bom("T_A \"a\"\n"));
  ASSERT_TRUE(LANG_ReadText(first.data(), first.size(), false));
  // The first file read fixes the capacity: its own entry count plus the spare room for later
  // files.
  ASSERT_EQ(LanguageTable.capacity, 1 + LANG_EXTRA_ENTRIES);
  std::string many;
  // Twelve more entries are over the spare room, so the second read must run into the limit.
  for (int i = 0; i < 12; i++) many += "T_E" + std::to_string(i) + " \"x\"\n";
  const std::vector<uint8_t> second = Bytes(Bom(many));
  EXPECT_FALSE(LANG_ReadText(second.data(), second.size(), false));
  EXPECT_EQ(Fatal(), "Read too many language entries");
  // The entries that fit were stored, and the count stops exactly at the capacity.
  EXPECT_EQ(LanguageTable.count, LanguageTable.capacity);
}

/*---- loading, override and loose files ----*/

TEST_F(Language, LoadsSortsAndIndexesTheArchiveFile) {
  Load(Bom("T_ZEBRA \"z\"\nT_APPLE \"a\"\nT_MANGO \"m\"\nT_LANGUAGE \"EN\"\n"));
  ASSERT_EQ(LanguageTable.count, 5);   // four and the terminator
  EXPECT_EQ(Narrow(LanguageTable.entries[0].id), "APPLE");
  EXPECT_EQ(Narrow(LanguageTable.entries[3].id), "ZEBRA");
  EXPECT_EQ(LanguageTable.entries[4].text, nullptr);
  // The index leads from an id's exact first character to an entry. Sorted, the ids are APPLE,
  // LANGUAGE, MANGO, ZEBRA, so M gives entry 2, and m gives nothing because no id starts with it.
  EXPECT_EQ(LanguageTable.index['M'], &LanguageTable.entries[2]);
  EXPECT_EQ(LanguageTable.index['m'], nullptr);
  EXPECT_EQ(Text("T_MANGO"), "m");
  EXPECT_EQ(LANG_Loose, 0);
  EXPECT_EQ(LANG_Id, LANG_EN);
}

TEST_F(Language, OverrideReplacesEntriesWithoutRegardToCase) {
  // The whole id is matched without regard to case here, its first character included, whereas a
  // look-up takes that one exactly.
  const std::string override = Bom("T_hello \"Servus\"\n");
  Load(Bom("T_HELLO \"Hello\"\nT_BYE \"Bye\"\n"), &override);
  EXPECT_EQ(Text("T_HELLO"), "Servus");
  EXPECT_EQ(Text("T_BYE"), "Bye");
  EXPECT_EQ(Fatal(), "");
}

TEST_F(Language, OverrideOfAnUnknownIdIsFatal) {
  // An override can only replace texts; it cannot add an id that the main file lacks.
  const std::string override = Bom("T_NOPE \"x\"\n");
  Load(Bom("T_HELLO \"Hello\"\n"), &override);
  EXPECT_EQ(Fatal(), "Could not find a language entry : NOPE");
}

TEST_F(Language, LooseFileStandsInAndReloadsOnItsKey) {
  const std::string first = Bom("T_A \"first\"\n");
  // No archive is open in this test, so the text can only come from this file in the install
  // folder.
  ASSERT_TRUE(FILE_Save(SYS_InstallPath, u"Language.txt", first.data(), (int32_t)first.size()));
  LANG_Load();
  EXPECT_EQ(LANG_Loose, 1);
  EXPECT_EQ(Text("T_A"), "first");

  // Shift and Ctrl held show the raw ids.
  KEY_OnKey(VK_SHIFT, 1);
  KEY_OnKey(VK_CONTROL, 1);
  KEY_UpdateModifiers();
  EXPECT_EQ(Text("T_A"), "T_A");

  // An edited file shows after Shift+Ctrl+L; the old table goes.
  const std::string edited = Bom("T_A \"second\"\nT_B \"new\"\n");
  ASSERT_TRUE(FILE_Save(SYS_InstallPath, u"Language.txt", edited.data(), (int32_t)edited.size()));
  TEXT_Update();
  EXPECT_EQ(LanguageTable.count, 2);   // not reloaded without the L
  KEY_OnKey('L', 1);
  TEXT_Update();
  EXPECT_EQ(LanguageTable.count, 3);
  EXPECT_EQ(KeyState.modifiers, 0);    // the reload clears the modifier bits
  // Shift and Ctrl were never released, yet the texts show again instead of the raw ids, since the
  // modifier bits are now clear.
  EXPECT_EQ(Text("T_A"), "second");
  EXPECT_EQ(Text("T_B"), "new");
}

TEST_F(Language, ReloadKeyDoesNothingForArchiveTexts) {
  Load(Bom("T_A \"a\"\n"));
  KEY_OnKey(VK_SHIFT, 1);
  KEY_OnKey(VK_CONTROL, 1);
  KEY_OnKey('L', 1);
  KEY_UpdateModifiers();
  // The same keys reload a loose file. Here the entries must stay at the same address, which shows
  // that the table was not replaced.
  LanguageEntry* before = LanguageTable.entries;
  TEXT_Update();
  EXPECT_EQ(LanguageTable.entries, before);
  EXPECT_EQ(Text("T_A"), "a");   // and ids are looked up while the keys are held
}

TEST_F(Language, NoLanguageFileStopsTheGame) {
  LANG_Load();
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("Could not find main language file."), std::string::npos) << Log();
  EXPECT_NE(Log().find("FATAL"), std::string::npos) << Log();
}

TEST_F(Language, LanguageIdComesFromItsEntry) {
  // Only the first two letters count, and in capitals: RUSSIAN gives LANG_RU, while ru, R and XX
  // leave LANG_Id at the value it had before.
  struct {
    const char* code;
    int32_t before, after;
  } const cases[] = {{"EN", 3, LANG_EN}, {"GE", 0, LANG_GE}, {"JA", 0, LANG_JA}, {"RU", 0, LANG_RU},
                     {"RUSSIAN", 0, LANG_RU}, {"XX", 4, 4}, {"ru", 2, 2}, {"R", 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ResetText();
    // The archive of the previous case is closed, so that its texts cannot be found in place of
    // the new ones.
    LMO_Shutdown();
    LANG_Id = c.before;
    Load(Bom(std::string("T_LANGUAGE \"") + c.code + "\"\n"));
    EXPECT_EQ(LANG_Id, c.after);
  }
}

/*---- look-ups ----*/

TEST_F(Language, LooksUpIdsAndShowsUnknownOnes) {
  Load(Bom("T_apple \"fruit 1\"\nT_APRICOT \"fruit 2\"\nT_avocado \"fruit 3\"\nT_Banana \"fruit 4\"\n"));
  struct {
    const char* id;
    const char* shown;
  } const cases[] = {
    {"T_apple", "fruit 1"}, {"T_APPLE", "T_APPLE"},        // the first character is exact
    {"T_aPPLE", "fruit 1"},                                // the rest is not
    {"T_APRICOT", "fruit 2"}, {"T_avocado", "fruit 3"},    // found past an entry of the other case
    {"T_AVOCADO", "T_AVOCADO"}, {"T_Banana", "fruit 4"}, {"T_banana", "T_banana"},
    {"T_cherry", "T_cherry"}, {"T_", "T_"}, {"apple", "apple"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Text(c.id), c.shown);
  }
  EXPECT_EQ(TEXT_Lookup(nullptr), nullptr);
  // An id whose first character lies beyond Latin-1 is simply not found.
  EXPECT_EQ(LANG_FindEntry(u"T_\u0100x"), nullptr);
}

TEST_F(Language, LookupAWidensAtMost511Characters) {
  const std::string longText(600, 'q');
  // The text is no id and comes back as itself, so its length shows where the widening stopped.
  EXPECT_EQ(Text(longText.c_str()), std::string(511, 'q'));
}

/*---- parameters ----*/

TEST_F(Language, ExpandsParameters) {
  Load(Bom("T_OF \"~1 of ~2\"\nT_NAME \"Tobbo\"\nT_HI \"Hi ~1\"\n"));
  TEXT_SetParamInt(1, 3);
  TEXT_SetParamInt(2, 10);
  EXPECT_EQ(Text("T_OF"), "3 of 10");
  // The doubled tilde is taken as a pair, so the 2 after it is plain text; otherwise parameter 2
  // would put a 10 there. Text that is no id is expanded as well.
  EXPECT_EQ(Text("~1~~2 ~a ~"), "3~~2 ~a ~");   // a doubled tilde stays doubled, ~a stays
  TEXT_SetParamInt(3, -42);
  EXPECT_EQ(Text("[~3]"), "[-42]");

  // A parameter set from an id holds that id's text as it was when set.
  TEXT_SetParamText(1, "T_NAME");
  EXPECT_EQ(Text("T_HI"), "Hi Tobbo");
  TEXT_SetParamText(2, "T_HI");
  TEXT_SetParamText(1, "Pim");
  // Parameter 2 was expanded when it was set, so it keeps Tobbo after parameter 1 has become Pim.
  EXPECT_EQ(Text("~2 and ~1"), "Hi Tobbo and Pim");

  // Out-of-range parameter numbers change nothing.
  TEXT_SetParamInt(10, 5);
  TEXT_SetParamInt(-1, 5);
  // Parameter 0 was never set and expands to nothing, which also shows that the numbers 10 and -1
  // did not spill into it.
  EXPECT_EQ(Text("~0"), "");
}

TEST_F(Language, ParametersStayInsideTheirBuffers) {
  const std::string text(400, 'p');
  TEXT_SetParamText(1, text.c_str());
  EXPECT_EQ(UTF_Len(TextParams[1]), (size_t)TEXT_PARAM_SIZE - 1);
  // 2000 parameters of 255 characters: far more than the expansion buffer holds.
  std::u16string many;
  for (int i = 0; i < 2000; i++) many += u"~1";
  // The wide look-up is called directly, because TEXT_LookupA would cut these 4000 characters to
  // 511 before expanding them.
  const char16_t* out = TEXT_Lookup(many.c_str());
  EXPECT_EQ(UTF_Len(out), (size_t)TEXT_EXPAND_SIZE - 1);
}

/*---- case, names, conversions ----*/

TEST_F(Language, ChangesCase) {
  // Title case also lowers the letters inside a word, so tHE becomes The. A type that is none of
  // the three, such as 0 or 4, leaves the text alone.
  struct {
    std::u16string in;
    int32_t type;
    std::u16string out;
  } const cases[] = {
    {u"the big red box", TEXT_CASE_TITLE, u"The Big Red Box"},
    {u"tHE bIG", TEXT_CASE_TITLE, u"The Big"},
    {u"hello world", TEXT_CASE_UPPER, u"HELLO WORLD"},
    {u"\u0430\u0431\u0432 \u044F\u0451", TEXT_CASE_UPPER, u"\u0410\u0411\u0412 \u042F\u0401"},
    {u"\u00FF\u00E9\u00E6\u0133", TEXT_CASE_UPPER, u"\u0178\u00C9\u00C6\u0132"},
    {u"\u0178\u00C9 \u0410BC", TEXT_CASE_LOWER, u"\u00FF\u00E9 \u0430bc"},
    {u"\u00EC\u00F0\u00FE", TEXT_CASE_UPPER, u"\u00EC\u00F0\u00FE"},   // not in the pair list
    {u"\u4E00 1-2", TEXT_CASE_UPPER, u"\u4E00 1-2"},
    {u"abc", 0, u"abc"},
    {u"abc", 4, u"abc"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.in;
    // The change is made in place and keeps the length, so it works on a copy and c.in stays whole
    // for the message.
    TEXT_ChangeCase(text.data(), c.type);
    EXPECT_EQ(text, c.out) << Narrow(c.in.c_str());
  }
  char narrow[] = "caf\xE9 ole";
  TEXT_ChangeCaseA(narrow, TEXT_CASE_UPPER);
  EXPECT_STREQ(narrow, "CAF\xC9 OLE");
  char ae[] = "\xFF";   // its capital lies beyond Latin-1 and keeps the byte
  TEXT_ChangeCaseA(ae, TEXT_CASE_UPPER);
  EXPECT_STREQ(ae, "\xFF");
}

TEST_F(Language, KnowsTheNameCharacters) {
  struct {
    char16_t c;
    bool plain, withFiles;
  } const cases[] = {
    {u'a', true, true},       {u'Z', true, true},       {u'7', true, true},      {u' ', true, true},
    {u'*', false, false},     {u'?', false, true},      {u'/', false, true},     {u'\\', false, true},
    {u':', false, true},      {u'"', false, true},      {u'<', false, false},    {u'|', false, false},
    {u'\u00E9', true, true},  {u'\u00DF', true, true},  {u'\u0178', true, true}, {u'\u0133', true, true},
    {u'\u00D0', false, false}, {u'\u2026', false, false}, {u'#', false, false},   {u'~', false, false},
    {0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TEXT_IsNameChar(c.c, false), c.plain) << (int)c.c;
    EXPECT_EQ(TEXT_IsNameChar(c.c, true), c.withFiles) << (int)c.c;
  }
  int count = 0;
  // Counting over every non-zero 16-bit value catches a character gained or lost outside the list
  // above. The counter is an int because a char16_t would wrap to 0 and never reach 0x10000.
  for (int c = 1; c < 0x10000; c++) count += TEXT_IsNameChar((char16_t)c, true);
  EXPECT_EQ(count, 145);
}

TEST_F(Language, ConvertsBetweenNarrowAndWide) {
  char16_t wide[8];
  TEXT_ToWide("ab\xE9\xFFlong text", wide, 8);
  // Eight units hold seven characters and the terminator, so the text ends after "lon".
  EXPECT_EQ(std::u16string(wide), u"ab\u00E9\u00FFlon");
  char narrow[8];
  TEXT_ToNarrow(u"a\u0100b\u00E9\u4E00c", narrow, sizeof narrow);
  // Characters above 0xFF are dropped without a substitute. The literal is split because c is a
  // hex digit and would otherwise join the \xE9 escape.
  EXPECT_STREQ(narrow, "ab\xE9" "c");
  EXPECT_EQ(std::u16string(TEXT_ToWideTemp("x\xE9")), u"x\u00E9");
  EXPECT_STREQ(TEXT_ToNarrowTemp(u"x\u00E9\u0400"), "x\xE9");
  TEXT_CopyWide(u"0123456789", wide, 8);
  EXPECT_EQ(std::u16string(wide), u"0123456");
}

TEST_F(Language, ReplacesWords) {
  char text[64] = "Blue bird, blue sky, BLUE sea";
  EXPECT_EQ(TEXT_ReplaceAll(text, sizeof text, "blue", "red", true), 3);
  EXPECT_STREQ(text, "red bird, red sky, red sea");
  EXPECT_EQ(TEXT_ReplaceAll(text, sizeof text, "RED", "x", false), 0);
  char small[12] = "aaaa";
  // The result is filled from the front: 4 + 4 + 3 characters make the 11 that fit before the
  // terminator. The third replacement is cut short but still counts.
  EXPECT_EQ(TEXT_ReplaceAll(small, sizeof small, "a", "bbbb", false), 3);   // the fourth finds no room
  EXPECT_STREQ(small, "bbbbbbbbbbb");
}

// The archive the build packs holds every text the game draws by id.
TEST_F(Language, ContentHoldsEveryIdTheGameDraws) {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  LANG_Load();
  // The test stops here if loading failed, since each check below would then only repeat that
  // failure.
  ASSERT_EQ(Fatal(), "");
  EXPECT_EQ(LANG_Id, LANG_EN);
  std::vector<std::string> ids = {"T_HS_03", "T_HS_04", "T_HS_07", "T_HS_08", "T_E001", "T_E002", "T_CONTINUE"};
  auto igt = [&](int n) {
    char id[16];
    std::snprintf(id, sizeof id, "T_IGT%02d", n);
    ids.push_back(id);
  };
  for (const char* id : {"T_BONUS_1", "T_BONUS_2"})
    ids.push_back(id);
  // Every text id a page of the content names.
  for (const auto& page : std::filesystem::directory_iterator(ZEMBROLA_SOURCE_DIR "/content/pages")) {
    const std::string text = testfiles::ReadFile(page.path());
    // The search includes the opening quote, so only strings that begin with T_ are taken, not a
    // T_ in the middle of one.
    for (size_t at = text.find("\"T_"); at != std::string::npos; at = text.find("\"T_", at + 1)) {
      const size_t end = text.find('"', at + 1);
      // Both quotes are left out: with the opening one at 10 and the closing one at 14, three
      // characters from 11 are taken. A string that never closes is passed over.
      if (end != std::string::npos) ids.push_back(text.substr(at + 1, end - at - 1));
    }
  }
  for (int n : {1, 2, 3, 8, 9, 12}) igt(n);
  for (int n = 16; n <= 46; n++)
    if (n != 29) igt(n);
  for (const std::string& id : ids) {
    const std::u16string wide = UTF_FromUtf8(id);
    // The entry itself is asked for, because TEXT_Lookup would give a missing id back as its own
    // text and hide the gap.
    const LanguageEntry* e = LANG_FindEntry(wide.c_str());
    ASSERT_NE(e, nullptr) << id;
    EXPECT_GT(UTF_Len(e->text), 0u) << id;
  }
}

}  // namespace
