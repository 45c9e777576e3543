// Page files and page slots: pages read from byte fixtures (every keyword,
// the last-element rules, the cuts and the limits), a table of broken pages,
// loading and reloading by id, the page texture slots shared and released
// across slots, the renames, the find functions and our own PAG_OPTIONS.
// Then the run time on the real device: the draw order of the layers, the
// widgets numbered in text order, buttons, pictures and their hover looks,
// radio buttons and bindings, edit fields, figures, the page transform,
// the picture effects and the commands.
#include "ui/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/render_fixture.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "ui/widget.h"
#include "ui_fixture.h"

namespace {

using ui_fixture::Bom;
using ui_fixture::Bytes;
using ui_fixture::Narrow;
using render_fixture::B;
using render_fixture::G;
using render_fixture::R;

class Pages : public ui_fixture::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    PAGE_CurrentSlot = -1;
    SKE_Clear();
  }
  void TearDown() override {
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    SKE_Clear();
    FakeDeviceTest::TearDown();
  }
  // Parses a page text into slot 2.
  static bool Parse(const std::string& text) {
    PAGE_Clear(2);
    return PAGE_Parse(text.data(), (int32_t)text.size());
  }
  static PageSlot& Slot(int32_t n = 2) { return PageSlots[n]; }
  static LmoWriteItem Image(const char* cid, int w = 8, int h = 8) { return {cid, ui_fixture::WhitePng(w, h)}; }
};

constexpr const char* kTxt = "TXT \"T_HELLO\" 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 2 1.5 1.25 76 -3 2\n";

TEST_F(Pages, ReadsEveryKeyword) {
  Texture("TEX_SEEN", 4, 4);
  const std::string page =
      "// a comment line, skipped\n"
      "BGP backdrop\n" +
      std::string(kTxt) +
      "VAL 4\nBLE 2\nALP 0.25\nONA greeting\nFUL\n"
      "PICTURE \"TEX_SEEN\" 0.5 0.45\n  0.1 0.2 0 0 1 0.5 0.4 0.3 0.2 -1 0.75 1 2 4.5 7\n"   // values across lines
      "PFX 3 2.5 0.01 0 0 0\nALP 0.5\nFUL\nONA picture_named_far_too_long\nVAL 9\nBLE 3\n"
      "PIC \"Dialog\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nPIC \"SIMPLE\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "PIC \"TEX_NOT_LOADED\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "ANI \"SKE_A\" \"ANI_B\" 0.1 0.2 0.3 0.4 0.5 0.6 0.7 1 3 0.25\nALP 0.75\nONA fig\n"
      "WHATEVER the rest of this line PIC \"x\" is skipped\n"
      "END\nTXT \"after the end\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  ASSERT_TRUE(Parse(page));
  PageSlot& s = Slot();
  ASSERT_EQ(s.textCount, 1);
  const PageText& t = s.texts[0];
  EXPECT_EQ(Narrow(t.text), "T_HELLO");
  EXPECT_FLOAT_EQ(t.x, 0.1f);
  EXPECT_FLOAT_EQ(t.y, 0.2f);
  EXPECT_FLOAT_EQ(t.hw, 0.3f);
  EXPECT_FLOAT_EQ(t.hh, 0.4f);
  EXPECT_FLOAT_EQ(t.rotation, 0.5f);
  EXPECT_FLOAT_EQ(t.red, 0.6f);
  EXPECT_FLOAT_EQ(t.green, 0.7f);
  EXPECT_FLOAT_EQ(t.blue, 0.8f);
  EXPECT_EQ(t.effect, 2);
  EXPECT_FLOAT_EQ(t.xs, 1.5f);
  EXPECT_FLOAT_EQ(t.ys, 1.25f);
  EXPECT_EQ(t.align, 'L');
  EXPECT_EQ(t.command, -3);
  EXPECT_EQ(t.font, 2);
  EXPECT_EQ(t.value, 4);
  EXPECT_EQ(t.blend, 2);
  EXPECT_FLOAT_EQ(t.alpha, 0.25f);
  EXPECT_STREQ(t.name, "greeting");
  EXPECT_EQ(t.charLimit, -1);

  ASSERT_EQ(s.picCount, 4);
  const PagePic& p = s.pics[0];
  EXPECT_EQ(p.texture, TEX_Find("TEX_SEEN"));
  EXPECT_STREQ(p.textureName, "TEX_SEEN");
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.hh, 0.2f);
  EXPECT_FLOAT_EQ(p.u1, 1.0f);
  EXPECT_FLOAT_EQ(p.v1, 0.5f);
  EXPECT_FLOAT_EQ(p.blue, 0.2f);
  EXPECT_EQ(p.blend, -1);
  EXPECT_FLOAT_EQ(p.rotation, 0.75f);
  EXPECT_EQ(p.layer, 1);
  EXPECT_EQ(p.command, 7);
  // The effect of the PIC line (type 2) gives way to the first PFX (type 3); no second one.
  EXPECT_EQ(p.effects[0].type, PIC_EFFECT_WOBBLE);
  EXPECT_FLOAT_EQ(p.effects[0].speed, 2.5f);
  EXPECT_FLOAT_EQ(p.effects[0].param[0], 0.01f);
  EXPECT_EQ(p.effects[1].type, PIC_EFFECT_NONE);
  EXPECT_FLOAT_EQ(p.alpha, 0.5f);
  EXPECT_EQ(p.full, 1);
  EXPECT_STREQ(p.name, "picture_named_f");   // cut to 15
  EXPECT_EQ(s.pics[1].texture, PAGE_TEXTURE_DIALOG);
  EXPECT_STREQ(s.pics[1].textureName, "");
  EXPECT_EQ(s.pics[2].texture, PAGE_TEXTURE_SIMPLE);
  EXPECT_EQ(s.pics[3].texture, 0);           // loaded after the page, if at all
  EXPECT_STREQ(s.pics[3].textureName, "TEX_NOT_LOADED");
  // VAL and BLE after a picture change nothing.
  EXPECT_EQ(p.blend, -1);
  EXPECT_EQ(t.value, 4);

  ASSERT_EQ(s.aniCount, 1);
  const PageAni& a = s.anis[0];
  EXPECT_STREQ(a.skeleton, "SKE_A");
  EXPECT_STREQ(a.animation, "ANI_B");
  EXPECT_FLOAT_EQ(a.x, 0.1f);
  EXPECT_FLOAT_EQ(a.red, 0.3f);
  EXPECT_FLOAT_EQ(a.rotation, 0.6f);
  EXPECT_FLOAT_EQ(a.scale, 0.7f);
  EXPECT_EQ(a.layer, 1);
  EXPECT_EQ(a.flags, 3);
  EXPECT_FLOAT_EQ(a.startTime, 0.25f);
  EXPECT_FLOAT_EQ(a.alpha, 0.75f);
  EXPECT_STREQ(a.name, "fig");
}

TEST_F(Pages, PicEffectsFillTheirSlotsInTurn) {
  std::string page = "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 1 1 0\n";
  for (int i = 1; i <= 7; i++) page += "PFX " + std::to_string(i) + " " + std::to_string(i) + " 0 0 0 0\n";
  page += "ALP 0.5\nPFX 9 9 0 0 0 0\nTXT \"t\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nPFX 8 8 0 0 0 0\n";
  ASSERT_TRUE(Parse(page));
  const PagePic& p = Slot().pics[0];
  for (int i = 0; i < 4; i++) EXPECT_EQ(p.effects[i].type, i + 1);
  EXPECT_EQ(p.effects[4].type, 9);   // the sixth and later overwrite the fifth; ALP leaves the picture the last element
  EXPECT_EQ(Slot().textCount, 1);
}

TEST_F(Pages, SlotsHoldTheirFirstHundredTexts) {
  std::string page;
  for (int i = 0; i < 101; i++) page += "TXT \"t" + std::to_string(i) + "\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nALP 0.5\n";
  page += "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n";
  for (int i = 0; i < 100; i++) page += "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\nONA p" + std::to_string(i) + "\n";
  for (int i = 0; i < 21; i++) page += "ANI \"s\" \"a\" 0 0 0 0 0 0 1 0 0 0\n";
  ASSERT_TRUE(Parse(page));
  EXPECT_EQ(Slot().textCount, PAGE_MAX_TEXTS);
  EXPECT_EQ(Narrow(Slot().texts[99].text), "t99");
  EXPECT_FLOAT_EQ(Slot().texts[99].alpha, 0.5f);
  EXPECT_EQ(Slot().picCount, PAGE_MAX_PICS);
  EXPECT_STREQ(Slot().pics[99].name, "p98");   // the ONA after the refused picture names nothing
  EXPECT_EQ(Slot().aniCount, PAGE_MAX_ANIS);
  EXPECT_EQ(PAGE_NewText(), nullptr);
  EXPECT_EQ(PAGE_NewPic(), nullptr);
  EXPECT_EQ(PAGE_NewAni(), nullptr);
}

TEST_F(Pages, TextsNamesAndTokensAreCut) {
  const std::string longText(300, 'x'), longName(200, 'n'), longTexture(40, 'T');
  const std::string page = "TXT \"" + longText + "\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nONA " + longName + "\n" +
                           "PIC \"" + longTexture + "\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n" +
                           "ANI \"" + longTexture + "\" \"a\" 0 0 0 0 0 0 1 0 0 0\nONA " + longName + "\n" +
                           "TXT \"t\" 0." + std::string(300, '5') + " 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  ASSERT_TRUE(Parse(page));
  const PageSlot& s = Slot();
  EXPECT_EQ(UTF_Len(s.texts[0].text), (size_t)PAGE_TEXT_SIZE - 1);
  EXPECT_EQ(std::string(s.texts[0].name), std::string(31, 'n'));
  EXPECT_EQ(std::string(s.pics[0].textureName), std::string(31, 'T'));
  EXPECT_EQ(std::string(s.anis[0].skeleton), std::string(31, 'T'));
  EXPECT_EQ(std::string(s.anis[0].name), std::string(15, 'n'));
  // A token is read to 127 characters: still a number.
  EXPECT_NEAR(s.texts[1].x, 0.5555f, 1e-3f);
}

TEST_F(Pages, BrokenPagesAreRefused) {
  struct {
    const char* name;
    std::string page;
  } const cases[] = {
    {"a text without its closing quote", "TXT \"never closed 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nEND\n"},
    {"a text without quotes", "TXT hello 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
    {"a text cut short", "TXT \"t\" 0 0 0 0 0"},
    {"a picture cut short", "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0"},
    {"a figure cut short", "ANI \"s\" \"a\" 0 0"},
    {"a picture effect cut short", "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\nPFX 1 2"},
    {"a name missing", "TXT \"t\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nONA"},
    {"a value missing", "TXT \"t\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nVAL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ERR_ResetState();
    fixture::boxes.clear();
    LMO_Shutdown();
    OpenArchive({{"PAG_BROKEN", Bytes(c.page)}});
    PAGE_Clear(3);
    EXPECT_FALSE(PAGE_Load("PAG_BROKEN", 3, true, false, false));
    EXPECT_EQ(Fatal(), "LMO : Can't read PAG_BROKEN");
    EXPECT_EQ(Slot(3).textCount + Slot(3).picCount + Slot(3).aniCount, 0);
  }
  // A page without END ends with its text; numbers that are no numbers read as 0.
  EXPECT_TRUE(Parse("TXT \"t\" abc 0 0 0 0 0 0 0 0 0 0 0 0 x"));
  EXPECT_EQ(Slot().textCount, 1);
  EXPECT_EQ(Slot().texts[0].x, 0.0f);
  EXPECT_TRUE(Parse(std::string("TXT \"t\" 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n") + '\0' + "TXT"));
  EXPECT_EQ(Slot().textCount, 1);   // the text ends at a NUL
}

TEST_F(Pages, LoadsByIdOnce) {
  OpenArchive({{"PAG_A", Bytes(kTxt)}});
  EXPECT_FALSE(PAGE_Load("", 4, true, false, false));
  EXPECT_FALSE(PAGE_Load(nullptr, 4, true, false, false));
  ASSERT_TRUE(PAGE_Load("PAG_A", 4, true, false, false));
  EXPECT_EQ(PAGE_CurrentSlot, 4);
  EXPECT_STREQ(Slot(4).name, "PAG_A");
  EXPECT_EQ(Slot(4).textCount, 1);
  EXPECT_NE(Log().find("Loading Page : PAG_A"), std::string::npos);
  // Already there (in any case): false, and its state stays.
  Slot(4).texts[0].hidden = 1;
  EXPECT_FALSE(PAGE_Load("pag_a", 4, true, false, false));
  EXPECT_EQ(Slot(4).texts[0].hidden, 1);
  // Missing and quiet: true, the slot named and empty; again: nothing.
  EXPECT_TRUE(PAGE_Load("PAG_NONE", 4, true, false, true));
  EXPECT_STREQ(Slot(4).name, "PAG_NONE");
  EXPECT_EQ(Slot(4).textCount, 0);
  EXPECT_FALSE(PAGE_Load("PAG_NONE", 4, true, false, true));
  EXPECT_EQ(Fatal(), "");
  // Missing, not quiet: fatal.
  EXPECT_FALSE(PAGE_Load("PAG_GONE", 5, true, false, false));
  EXPECT_EQ(Fatal(), "LMO : Can't read PAG_GONE");
}

TEST_F(Pages, PagesShareTextureSlotsAndReleaseOnlyTheirOwn) {
  const std::string pic = " 0.5 0.5 0.1 0.1 0 0 1 1 0.5 0.5 0.5 -1 0 0 0 0 0\n";
  OpenArchive({Image("TEX_P1"), Image("TEX_P2"),
               {"PAG_ONE", Bytes("PIC \"TEX_P1\"" + pic + "PIC \"TEX_P2\"" + pic)},
               {"PAG_TWO", Bytes("PIC \"TEX_P1\"" + pic)}});
  ASSERT_TRUE(PAGE_Load("PAG_ONE", 6, true, false, false));
  ASSERT_TRUE(PAGE_Load("PAG_TWO", 7, true, false, false));
  const int32_t p1 = Slot(6).pics[0].texture, p2 = Slot(6).pics[1].texture;
  EXPECT_EQ(p1, PAGE_FIRST_TEXTURE);
  EXPECT_EQ(p2, PAGE_FIRST_TEXTURE + 1);
  EXPECT_EQ(Slot(7).pics[0].texture, p1);   // one slot for both pages
  EXPECT_STREQ(TextureSlots[p1].name, "TEX_P1");
  // Unloading the first releases only the texture the second does not show.
  PAGE_Unload(6, true);
  EXPECT_EQ(Slot(6).picCount, 0);
  EXPECT_STREQ(Slot(6).name, "");
  EXPECT_NE(TextureSlots[p1].texture, nullptr);
  EXPECT_EQ(TextureSlots[p2].texture, nullptr);
  PAGE_Unload(7, false);
  EXPECT_NE(TextureSlots[p1].texture, nullptr);
  PAGE_FreeTextures();
  EXPECT_EQ(TextureSlots[p1].texture, nullptr);
}

TEST_F(Pages, TextureSlotsRunOut) {
  std::vector<LmoWriteItem> items;
  std::string page;
  for (int i = 0; i < 36; i++) {
    const std::string name = "TEX_Q" + std::to_string(i);
    items.push_back({name, ui_fixture::WhitePng(2, 2)});
    page += "PIC \"" + name + "\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n";
  }
  page += "PIC \"TEX_MISSING\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n";
  items.push_back({"PAG_MANY", Bytes(page)});
  OpenArchive(items);
  ASSERT_TRUE(PAGE_Load("PAG_MANY", 8, true, false, false));
  for (int i = 0; i < 35; i++) EXPECT_EQ(Slot(8).pics[i].texture, PAGE_FIRST_TEXTURE + i) << i;
  EXPECT_EQ(Slot(8).pics[35].texture, 0);   // drawn as the dialog frame
  EXPECT_EQ(Slot(8).pics[36].texture, 0);
  PAGE_CurrentSlot = -1;
  EXPECT_EQ(PAGE_LoadTexture("TEX_Q0"), 0);   // no slot is current
}

TEST_F(Pages, ANamedSlotWithoutAnImageIsLoaded) {
  // TEX_BUTTON is a fixed slot's name; until its image is loaded it is no texture.
  OpenArchive({Image("TEX_BUTTON"), {"PAG_B", Bytes("PIC \"TEX_BUTTON\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n")}});
  ASSERT_TRUE(PAGE_Load("PAG_B", 9, true, false, false));
  const int32_t t = Slot(9).pics[0].texture;
  EXPECT_EQ(t, PAGE_FIRST_TEXTURE);
  EXPECT_NE(TextureSlots[t].texture, nullptr);
  // Skipping textures leaves them for later.
  PAGE_Clear(9);
  ASSERT_TRUE(PAGE_Load("PAG_B", 10, true, true, false));
  EXPECT_EQ(Slot(10).pics[0].texture, 0);
}

TEST_F(Pages, PrefixedNamesAreRenamed) {
  const std::string txt = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  const std::string page = "TXT \"a\"" + txt + "ONA s:BIG-title\nTXT \"b\"" + txt + "ONA S:SMALL\nTXT \"c\"" + txt +
                           "ONA t:HELP-ok\nTXT \"d\"" + txt + "ONA T:x\n" +
                           "PIC \"simple\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\nONA t:TIP-picture\n";
  OpenArchive({{"PAG_R", Bytes(page)}, {"PAG_STYLE", Bytes(page)}});
  ASSERT_TRUE(PAGE_Load("PAG_R", 11, true, false, false));
  EXPECT_NE(PAGE_FindText("title", 11), nullptr);
  EXPECT_STREQ(Slot(11).texts[1].name, "");
  EXPECT_NE(PAGE_FindText("ok", 11), nullptr);
  EXPECT_EQ(Slot(11).texts[2].tooltip, 0);
  EXPECT_NE(PAGE_FindText("T:x", 11), nullptr);
  EXPECT_NE(PAGE_FindPic("picture", 11), nullptr);
  // Without styles, and on the style page itself, the style prefix stays.
  ASSERT_TRUE(PAGE_Load("PAG_R", 12, false, false, false));
  EXPECT_NE(PAGE_FindText("s:BIG-title", 12), nullptr);
  EXPECT_NE(PAGE_FindText("ok", 12), nullptr);
  ASSERT_TRUE(PAGE_Load("PAG_STYLE", 13, true, false, false));
  EXPECT_NE(PAGE_FindText("s:BIG-title", 13), nullptr);
}

TEST_F(Pages, FindsElementsByName) {
  ASSERT_TRUE(Parse(std::string(kTxt) + "ONA Hello\n" + kTxt + "PIC \"x\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\nONA Pic\n"));
  EXPECT_EQ(PAGE_FindText("hello", 2), &Slot().texts[0]);
  EXPECT_EQ(PAGE_FindText("HELLO", -1), &Slot().texts[0]);
  EXPECT_EQ(PAGE_FindText("", 2), nullptr);   // unnamed elements never match
  EXPECT_EQ(PAGE_FindText("nope", 2), nullptr);
  EXPECT_EQ(PAGE_FindPic("PIC", 2), &Slot().pics[0]);
  EXPECT_EQ(PAGE_FindText("hello", 14), nullptr);
  EXPECT_EQ(PAGE_CurrentSlot, 14);   // the slot given becomes current
  PAGE_Select(-1);
  EXPECT_EQ(PAGE_CurrentSlot, 14);
  PAGE_Select(50);
  EXPECT_EQ(PAGE_CurrentSlot, 14);
}

TEST_F(Pages, NewElementsHaveTheirDefaults) {
  PAGE_Clear(15);
  const PageText* t = PAGE_NewText();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Narrow(t->text), "NEW TEXT");
  EXPECT_FLOAT_EQ(t->hw, 0.2f);
  EXPECT_EQ(t->align, 'C');
  EXPECT_EQ(t->blend, -1);
  const PagePic* p = PAGE_NewPic();
  EXPECT_EQ(p->texture, 1);
  EXPECT_FLOAT_EQ(p->y, 0.45f);
  EXPECT_FLOAT_EQ(p->hh, 0.1333f);
  EXPECT_STREQ(p->textureName, "TEX_FX_WHITE");
  const PageAni* a = PAGE_NewAni();
  EXPECT_FLOAT_EQ(a->scale, 1.0f);
  EXPECT_FLOAT_EQ(a->alpha, 1.0f);
}

TEST_F(Pages, FiguresTakeTheirSkeletonsAndTextures) {
  const std::string skeletons =
      "SKELETON SKE_YES\n BONE 1 body\n  TEXTURE TEX_F\nEND\n"
      "ANIMATION ANI_WAVE\n DURATION 1\n KEY 0 0\nEND\n";
  ASSERT_EQ(SKE_LoadText(skeletons.data(), (int32_t)skeletons.size()), 2);
  OpenArchive({Image("TEX_F"), Image("TEX_H"),
               {"PAG_F", Bytes("ANI \"yes\" \"wave\" 0 0 0 0 0 0 1 0 0 0.5\nANI \"NO\" \"a\" 0 0 0 0 0 0 1 0 0 0\n")},
               {"PAG_G", Bytes("PIC \"TEX_H\" 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n")}});
  ASSERT_TRUE(PAGE_Load("PAG_F", 16, true, false, false));
  // The name is asked for as SKE_ and the name in capitals; a missing one gives none.
  const PageAni& yes = Slot(16).anis[0];
  EXPECT_EQ(yes.instance.skeleton, SKE_FindSkeleton("SKE_YES"));
  EXPECT_EQ(yes.instance.animation, SKE_FindAnimation("ANI_WAVE"));
  EXPECT_FLOAT_EQ(yes.instance.time, 0.5f);
  EXPECT_EQ(Slot(16).anis[1].instance.skeleton, 0);
  // The bone's texture went into the first page texture slot; a picture of
  // another page takes the next, since the figure's skeleton holds the first.
  EXPECT_EQ(SkeletonTable[yes.instance.skeleton].bones[0].texture, PAGE_FIRST_TEXTURE);
  EXPECT_TRUE(PAGE_SkeletonUsesTexture(yes.instance.skeleton, PAGE_FIRST_TEXTURE, 0));
  ASSERT_TRUE(PAGE_Load("PAG_G", 17, true, false, false));
  EXPECT_EQ(Slot(17).pics[0].texture, PAGE_FIRST_TEXTURE + 1);
}

// Our own options page, as the build packs it.
TEST_F(Pages, OptionsPageHasItsWidgets) {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  ASSERT_TRUE(PAGE_Load("PAG_OPTIONS", 0, true, true, false));
  EXPECT_EQ(Fatal(), "");
  struct {
    const char* name;
    int32_t command, value;
  } const widgets[] = {{"fullscreen", -3, 1}, {"size800", 1, 2}, {"size1024", 2, 2}, {"sound", -1, 3},
                       {"music", -1, 4},      {"tips", -3, 5},   {"close", 1, 0}};
  for (const auto& w : widgets) {
    const PageText* t = PAGE_FindText(w.name, 0);
    ASSERT_NE(t, nullptr) << w.name;
    EXPECT_EQ(t->command, w.command) << w.name;
    EXPECT_EQ(t->value, w.value) << w.name;
  }
  EXPECT_EQ(Slot(0).aniCount, 0);
  ASSERT_NE(PAGE_FindPic("window", 0), nullptr);
  EXPECT_EQ(PAGE_FindPic("window", 0)->texture, PAGE_TEXTURE_DIALOG);
  // Every id the page draws is in the language table.
  LANG_Load();
  for (int32_t i = 0; i < Slot(0).textCount; i++) {
    const char16_t* text = Slot(0).texts[i].text;
    if (text[0] == u'T' && text[1] == u'_') {
      EXPECT_NE(LANG_FindEntry(text), nullptr) << Narrow(text);
    }
  }
}

/*---- the run time ----*/

class PageRun : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui_fixture::ResetText();
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    SKE_Clear();
    ui_fixture::LoadWidgetArt();
    if (HasFatalFailure()) return;
    Solid("TEX_RED", 255, 0, 0);
    Solid("TEX_GREEN", 0, 255, 0);
    Solid("TEX_BLUE", 0, 0, 255);
    MouseState = MouseStateRec{};
    KeyState = KeyStateRec{};
    FrameTimer.smoothedFrameSeconds = FrameTimer.scaledFrameSeconds = 0.01f;
    WidgetState.hoverSound = WidgetState.clickSound = WidgetState.typeSound = 0;
    for (int32_t i = 0; i < PAGE_BINDINGS; i++) PageIntBindings[i] = nullptr, PageFloatBindings[i] = nullptr;
    UI_Reset();
  }
  void TearDown() override {
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    for (int32_t i = 0; i < PAGE_BINDINGS; i++) PageIntBindings[i] = nullptr, PageFloatBindings[i] = nullptr;
    SKE_Clear();
    UI_SetAlpha(1);
    AppState.quit = 0;
    ui_fixture::ResetText();
    RealDeviceTest::TearDown();
  }
  static void Solid(const char* name, uint8_t r, uint8_t g, uint8_t b) {
    const std::vector<uint8_t> image = render_fixture::SolidPPM(4, 4, r, g, b);
    ASSERT_NE(TEX_Load(name, image.data(), (int32_t)image.size()), 0) << name;
  }
  // A page text parsed into slot 3.
  static void Page(const std::string& text) {
    PAGE_Clear(3);
    ASSERT_TRUE(PAGE_Parse(text.data(), (int32_t)text.size()));
  }
  // One frame of slot 3 with the mouse at (x, y); gives the run's result.
  int32_t Frame(float x, float y, bool down) {
    ui_fixture::SetMouse(x, y, down);
    BeginFrame();
    UI_BeginFrame();
    const int32_t result = PAGE_Run(3);
    EndFrame();
    KEY_ClearPressed();
    return result;
  }
  void OpenArchiveItems(const std::vector<LmoWriteItem>& items) { ui_fixture::OpenArchiveIn(dir, items, "run.lmo"); }
  // Where a normalised point falls in the back buffer.
  static uint32_t AtN(const std::vector<uint32_t>& p, float x, float y) {
    return At(p, (int)(x * (float)W), (int)(y * (float)H));
  }
};

// PIC "name" x y hw hh u0 v0 u1 v1 r g b blend rotation layer effect speed command
std::string Pic(const char* name, float x, float y, float hw, float hh, int layer, int command = 0,
                const char* uv = "0 0 1 1") {
  return "PIC \"" + std::string(name) + "\" " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(hw) + " " + std::to_string(hh) + " " + uv + " 0.5 0.5 0.5 -1 0 " + std::to_string(layer) +
         " 0 0 " + std::to_string(command) + "\n";
}
// TXT "text" x y hw hh rotation r g b effect xs ys align command font, then VAL.
std::string Txt(const char* text, float x, float y, int command, int value = 0, int effect = 0, float hw = 0.1f) {
  std::string t = "TXT \"" + std::string(text) + "\" " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(hw) + " 0.05 0 0.5 0.5 0.5 " + std::to_string(effect) + " 0.5 0.5 67 " +
                  std::to_string(command) + " 0\n";
  return value ? t + "VAL " + std::to_string(value) + "\n" : t;
}

TEST_F(PageRun, LayersDrawInOrderAndWidgetsAreNumberedByTheirTexts) {
  // Written out of order: a layer-1 picture first, the layer-0 one after it.
  Page(Pic("TEX_RED", 0.25f, 0.5f, 0.25f, 0.5f, 1) + Pic("TEX_GREEN", 0.5f, 0.5f, 0.5f, 0.5f, 0) +
       "ANI \"none\" \"none\" 0.5 0.25 0.5 0.5 0.5 0 1 0 0 0\n"      // a box on layer 0
       "ANI \"none\" \"none\" 0.25 0.25 0.5 0.5 0.5 0 1 1 0 0\n" +   // and one on layer 1
       Txt("", 0.75f, 0.75f, PAGE_CMD_CHECKBOX, 1) + Txt("GO", 0.7f, 0.3f, 4) + Txt("", 0.3f, 0.85f, 5, 2));
  int32_t ticked = 1;
  PAGE_BindInt(1, &ticked);
  EXPECT_EQ(Frame(0.7f, 0.3f, false), 0);
  const std::vector<uint32_t> p = Pixels();
  EXPECT_GT(R(AtN(p, 0.1f, 0.9f)), 200) << "the layer-1 picture lies over the layer-0 one";
  EXPECT_GT(G(AtN(p, 0.9f, 0.9f)), 200);
  const uint32_t box0 = AtN(p, 0.5f, 0.25f);
  EXPECT_GT(R(box0), 200);
  EXPECT_GT(G(box0), 200) << "a figure without a skeleton is a white box over its layer's pictures";
  const uint32_t box1 = AtN(p, 0.25f, 0.25f);
  EXPECT_GT(G(box1), 200) << "the layer-1 figure lies over the layer-1 picture";
  EXPECT_GT(B(box1), 200);
  // Three widgets numbered 1 to 3 in text order; the hovered button is the second.
  EXPECT_EQ(WidgetState.number, 4);
  EXPECT_GT(WidgetState.highlight[2], 1.0f);
  EXPECT_EQ(WidgetState.highlight[1], 1.0f);
  EXPECT_EQ(WidgetState.highlight[3], 1.0f);
  EXPECT_EQ(FONT_Current, &FontSlots[0]);
  // The checkbox works on its binding, the button fires on its release.
  EXPECT_EQ(Frame(0.75f, 0.75f, true), 0);
  EXPECT_EQ(ticked, 0);
  Frame(0.75f, 0.75f, false);
  Frame(0.7f, 0.3f, false);
  EXPECT_EQ(Frame(0.7f, 0.3f, true), 0);
  EXPECT_EQ(WidgetState.pressed, 2);
  EXPECT_EQ(Frame(0.7f, 0.3f, false), 4);
  EXPECT_EQ(WidgetState.clickedId, 0);   // the page took the click
  EXPECT_EQ(Frame(0.7f, 0.3f, false), 0);
}

TEST_F(PageRun, PicturesFireOnThePressAndShowTheirLitLook) {
  // Textures whose halves differ: left red, right green; top blue, bottom red.
  const std::vector<uint8_t> across = render_fixture::RgbaPNG(
      2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  const std::vector<uint8_t> down = render_fixture::RgbaPNG(1, 2, {0, 0, 255, 255, 255, 0, 0, 255});
  ASSERT_NE(TEX_Load("TEX_ACROSS", across.data(), (int32_t)across.size()), 0);
  ASSERT_NE(TEX_Load("TEX_DOWN", down.data(), (int32_t)down.size()), 0);
  DEV_SetLinearFilter(false);
  Page(Pic("TEX_ACROSS", 0.2f, 0.3f, 0.1f, 0.1f, 0, 7, "0 0 0.5 1") + Pic("TEX_DOWN", 0.5f, 0.3f, 0.1f, 0.1f, 0, 8, "0 0 1 0.5") +
       Pic("TEX_BLUE", 0.5f, 0.75f, 0.4f, 0.15f, 0, 9) + Pic("TEX_GREEN", 0.85f, 0.3f, 0.05f, 0.05f, 0));
  Frame(0.0f, 0.0f, false);
  std::vector<uint32_t> p = Pixels();
  EXPECT_GT(R(AtN(p, 0.2f, 0.3f)), 200);
  EXPECT_GT(B(AtN(p, 0.5f, 0.3f)), 200);
  // 2.5 % of the blue one's 64-pixel half width: past its right edge at 144.
  const int past = (int)(0.9f * W) + 1, row = (int)(0.75f * H);
  EXPECT_EQ(At(p, past, row) & 0xFFFFFF, 0u);
  // Hovered: the other half across, the other half down, 2.5 % larger.
  Frame(0.2f, 0.3f, false);
  EXPECT_GT(G(AtN(Pixels(), 0.2f, 0.3f)), 200);
  Frame(0.5f, 0.3f, false);
  EXPECT_GT(R(AtN(Pixels(), 0.5f, 0.3f)), 200);
  Frame(0.5f, 0.75f, false);
  EXPECT_GT(B(At(Pixels(), past, row)), 200);
  // A picture fires in the frame of the press; one without a command never.
  EXPECT_EQ(Frame(0.5f, 0.75f, true), 9);
  EXPECT_EQ(Frame(0.5f, 0.75f, true), 0);
  EXPECT_EQ(Frame(0.85f, 0.3f, false), 0);
  EXPECT_EQ(Frame(0.85f, 0.3f, true), 0);
  // Not while a widget held the mouse in the frame before.
  Frame(0.2f, 0.3f, false);
  WidgetState.mouseTaken = 1;
  EXPECT_EQ(Frame(0.2f, 0.3f, true), 0);
}

TEST_F(PageRun, RadioButtonsWriteTheirCommandAndBindingsStayInRange) {
  Page(Txt("ONE", 0.3f, 0.5f, 1, 1) + Txt("TWO", 0.7f, 0.5f, 2, 1) + Txt("", 0.5f, 0.85f, PAGE_CMD_CHECKBOX, 12));
  int32_t choice = 0;
  PAGE_BindInt(1, &choice);
  Frame(0.7f, 0.5f, false);
  Frame(0.7f, 0.5f, true);
  EXPECT_EQ(Frame(0.7f, 0.5f, false), 0);   // no page result
  EXPECT_EQ(choice, 2);
  Frame(0.3f, 0.5f, true);
  EXPECT_EQ(Frame(0.3f, 0.5f, false), 0);
  EXPECT_EQ(choice, 1);
  // Binding a float clears the int of that number: unbound, a radio works one frame and keeps nothing.
  float other = 0.0f;
  PAGE_BindFloat(1, &other);
  EXPECT_EQ(PageIntBindings[1], nullptr);
  Frame(0.7f, 0.5f, true);
  EXPECT_EQ(Frame(0.7f, 0.5f, false), 0);
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(other, 0.0f);
  // A value outside 0..9 binds nothing; numbers outside it are not bound either.
  PAGE_BindInt(12, &choice);
  PAGE_BindInt(-1, &choice);
  Frame(0.5f, 0.85f, true);
  Frame(0.5f, 0.85f, false);
  EXPECT_EQ(choice, 1);
}

TEST_F(PageRun, EditFieldsTakeFifteenCharactersAndMaskWithEffectOne) {
  Page(Txt("", 0.5f, 0.3f, PAGE_CMD_EDIT, 0, 2, 0.45f));
  for (int i = 0; i < 20; i++) {
    KeyState.typedChar = u'A';
    Frame(0.5f, 0.3f, false);   // the frameless field takes the focus
  }
  EXPECT_EQ(Narrow(PageSlots[3].texts[0].text), std::string(15, 'A'));
  // The same text masked (effect 1) and shown (effect 2): the mask's hyphens
  // are low. Neither field has the focus yet (its caret is tall).
  UI_Reset();
  Page("TXT \"HHH\" 0.25 0.5 0.2 0.1 0 0.5 0.5 0.5 1 2 2 67 -2 0\n"
       "TXT \"HHH\" 0.75 0.5 0.2 0.1 0 0.5 0.5 0.5 2 2 2 67 -2 0\n");
  Frame(0.0f, 0.0f, false);
  const std::vector<uint32_t> p = Pixels();
  auto litRows = [&](int x0, int x1) {
    int rows = 0;
    for (int y = 0; y < (int)H; y++) {
      bool lit = false;
      for (int x = x0; x < x1; x++) lit = lit || G(At(p, x, y)) > 200;
      rows += lit;
    }
    return rows;
  };
  const int masked = litRows(0, (int)W / 2), shown = litRows((int)W / 2, (int)W);
  EXPECT_GT(shown, 4);
  EXPECT_GT(masked, 0);
  EXPECT_LT(masked * 2, shown);
  EXPECT_EQ(Narrow(PageSlots[3].texts[0].text), "HHH");
}

TEST_F(PageRun, FiguresDrawTheirSkeletonOrABox) {
  const std::string doll = "SKELETON SKE_DOLL\n BONE 1 b\n  TEXTURE TEX_RED\n  SIZE 0.1 0.1\nEND\n";
  ASSERT_EQ(SKE_LoadText(doll.data(), (int32_t)doll.size()), 1);
  Page("ANI \"doll\" \"\" 0.3 0.5 0.5 0.5 0.5 0 1 0 0 0\nANI \"nobody\" \"\" 0.7 0.5 0.5 0.5 0.5 0 1 0 0 0\n");
  ASSERT_TRUE(SKE_SetSkeleton(&PageSlots[3].anis[0].instance, "doll", nullptr, 0.0f));
  Frame(0.0f, 0.0f, false);
  const std::vector<uint32_t> p = Pixels();
  EXPECT_GT(R(AtN(p, 0.3f, 0.5f)), 200);
  EXPECT_LT(G(AtN(p, 0.3f, 0.5f)), 50);
  // The bone's half size is a tenth of the screen height, whatever the width.
  EXPECT_GT(R(At(p, (int)(0.3f * W) + (int)(0.1f * H) - 2, H / 2)), 200);
  EXPECT_EQ(At(p, (int)(0.3f * W) + (int)(0.1f * H) + 2, H / 2) & 0xFFFFFF, 0u);
  EXPECT_GT(G(AtN(p, 0.7f, 0.5f)), 200);   // the box
  EXPECT_EQ(AtN(p, 0.7f + 0.06f, 0.5f) & 0xFFFFFF, 0u);
}

TEST_F(PageRun, TheTransformAndAlphaLastOneRun) {
  Page(Pic("TEX_GREEN", 0.25f, 0.5f, 0.05f, 0.05f, 0));
  PAGE_SetTransform(0.5f, 0.0f, 1.0f, 0.0f, 0.0f, true);
  PAGE_SetAlpha(0.5f);
  Frame(0.0f, 0.0f, false);
  std::vector<uint32_t> p = Pixels();
  EXPECT_GT(G(AtN(p, 0.75f, 0.5f)), 100);
  EXPECT_LT(G(AtN(p, 0.75f, 0.5f)), 160) << "half the alpha";
  EXPECT_EQ(AtN(p, 0.25f, 0.5f) & 0xFFFFFF, 0u);
  EXPECT_EQ(PAGE_Alpha, 1.0f);
  EXPECT_EQ(PageTransform.offsetX, 0.0f);
  EXPECT_EQ(PageTransform.scale, 1.0f);
  Frame(0.0f, 0.0f, false);
  p = Pixels();
  EXPECT_GT(G(AtN(p, 0.25f, 0.5f)), 200);
  EXPECT_EQ(AtN(p, 0.75f, 0.5f) & 0xFFFFFF, 0u);
}

TEST_F(PageRun, CommandsOpenTheSiteOrBecomeTheResult) {
  Page(Txt("OFF", 0.5f, 0.5f, PAGE_CMD_SITE));
  PAGE_Command(3);
  EXPECT_EQ(PAGE_Result, 3);
  EXPECT_TRUE(fixture::opened.empty());
  Frame(0.5f, 0.5f, true);
  EXPECT_EQ(Frame(0.5f, 0.5f, false), 0);   // not a result: the game ends
  ASSERT_EQ(fixture::opened.size(), 1u);
  EXPECT_EQ(fixture::opened[0], "https://www.harrowfen.example?ref=Zembrola");
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(PageRun, ShowLoadsTheScreensPageUnderItsPagName) {
  OpenArchiveItems({{"PAG_HELLO", ui_fixture::Bytes(Pic("TEX_GREEN", 0.5f, 0.5f, 0.5f, 0.5f, 0))}});
  WidgetState.highlight[5] = 1.3f;
  ui_fixture::SetMouse(0, 0, false);
  BeginFrame();
  EXPECT_EQ(PAGE_Show("TXT_HELLO", true), 0);
  EndFrame();
  EXPECT_STREQ(PageSlots[0].name, "PAG_HELLO");
  EXPECT_GT(G(AtN(Pixels(), 0.5f, 0.5f)), 200);
  EXPECT_EQ(WidgetState.highlight[5], 1.0f) << "a page loaded anew resets the widgets";
  WidgetState.highlight[5] = 1.3f;
  BeginFrame();
  PAGE_Show("PAG_HELLO", true);
  EndFrame();
  EXPECT_EQ(WidgetState.highlight[5], 1.3f) << "the same page again does not";
  // A name too short to hold the three characters is refused.
  PAGE_Clear(0);
  BeginFrame();
  EXPECT_EQ(PAGE_Show("PA", true), 0);
  EXPECT_EQ(PAGE_Show(nullptr, true), 0);
  EndFrame();
  EXPECT_STREQ(PageSlots[0].name, "");
}

TEST_F(PageRun, PictureEffectsMoveTheQuad) {
  PagePic pic{};
  pic.x = 0.5f, pic.y = 0.5f, pic.hw = 0.1f, pic.hh = 0.1f;
  auto rect = [&] {
    QUAD_SetRect(0.4f, 0.4f, 0.6f, 0.6f);
    QUAD_SetUV(0, 0, 1, 1);
  };
  FrameTimer.scaledFrameSeconds = 0.5f;
  // Rotation: the phase runs at the speed and stays within 2 pi.
  PicEffect fx{PIC_EFFECT_ROTATION, 4.0f, {}, {}};
  rect();
  PAGE_PicEffect(&pic, &fx, true);
  PAGE_PicEffect(&pic, &fx, true);
  PAGE_PicEffect(&pic, &fx, true);
  rect();
  PAGE_PicEffect(&pic, &fx, true);
  EXPECT_NEAR(fx.phase[0], std::fmod(8.0f, MATH_TWO_PI), 1e-4f);
  // UV scroll: both phases wrap within 0..1 and shift every corner.
  fx = PicEffect{PIC_EFFECT_UV_SCROLL, 0.5f, {1.5f, 0, 0, 0}, {}};
  rect();
  PAGE_PicEffect(&pic, &fx, true);
  EXPECT_FLOAT_EQ(fx.phase[0], 0.25f);
  EXPECT_FLOAT_EQ(fx.phase[1], 0.75f);
  EXPECT_FLOAT_EQ(QuadScreen.c[3].u, 1.25f);
  EXPECT_FLOAT_EQ(QuadScreen.c[0].v, 0.75f);
  // Wobble without a phase yet: each side out by a, then each corner on by a across.
  fx = PicEffect{PIC_EFFECT_WOBBLE, 0.0f, {0.01f, 0, 0, 0}, {}};
  rect();
  PAGE_PicEffect(&pic, &fx, false);
  EXPECT_NEAR(QuadScreen.c[0].x, 0.4f * W - 0.01f * W + 0.01f * W, 1e-3f);
  EXPECT_NEAR(QuadScreen.c[3].y, 0.6f * H + 0.01f * H, 1e-3f);
  // Breeze with the clocks at rest: a fixed tilt of the top about the bottom's middle.
  fx = PicEffect{PIC_EFFECT_BREEZE, 0.2f, {0, 0, 0, 0}, {}};
  rect();
  PAGE_PicEffect(&pic, &fx, true);
  const float angle = 0.2f * std::cos(5.0f * 0.5f - 0.5f) * std::cos(5.0f * 0.5f - 0.5f);
  const float dx = -0.1f * W, dy = -0.2f * H;
  EXPECT_NEAR(QuadScreen.c[0].x, 0.5f * W + dx * std::cos(angle) - dy * std::sin(angle), 1e-3f);
  EXPECT_FLOAT_EQ(QuadScreen.c[2].x, 0.4f * W);   // the bottom stays
  EXPECT_EQ(PageClockPhase1, 0.0f);
}

}  // namespace
