// The options page: its open flag, the working values its widgets are bound
// to while it runs, and the applying and storing of what was chosen.
#include "ui/options.h"

#include "render/dev.h"
#include "shell/cfg.h"
#include "sound/snd.h"
#include "ui/page.h"
#include "ui/widget.h"

namespace {

// Each frame the page is open, the live settings are copied into the working values, the page's
// widgets edit those copies, and whatever then differs from the live settings is applied. Nothing
// chosen is held back for a later confirmation, so closing the page only has to store. Both ways
// of closing, the page's own command and OPTIONS_SetOpen, end in OPTIONS_Store.
constexpr const char* kPage = "PAG_OPTIONS";
constexpr int32_t kCloseCommand = 1;
enum : int32_t { kBindFullScreen = 1, kBindSize = 2, kBindSound = 3, kBindMusic = 4, kBindTips = 5 };
enum : int32_t { kSize800 = 1, kSize1024 = 2 };

bool OptionsOpen = false;
float EffectsLevel = 1.0f;
OptionsPlayerHook PlayerHook = nullptr;

// The working values: module-level, so nothing the page binds dies with a call.
int32_t WorkFullScreen = 0, WorkSize = kSize800, WorkTips = 1;
float WorkSound = 0.0f, WorkMusic = 0.0f;

// The record is emptied before the hook runs, so a field the hook leaves alone reads as null.
// Callers test each pointer before using it.
bool CurrentPlayer(OptionsPlayer* out) {
  *out = OptionsPlayer{};
  return PlayerHook && PlayerHook(out);
}

void SetSize(int32_t width, int32_t height, const char* from) {
  Config.width = width;
  Config.height = height;
  DEV_Reset(from);
}

}  // namespace

void OPTIONS_SetPlayerHook(OptionsPlayerHook hook) { PlayerHook = hook; }

void OPTIONS_ClearOpen() { OptionsOpen = false; }

bool OPTIONS_IsOpen() { return OptionsOpen; }

void OPTIONS_SetOpen(bool open) {
  OptionsOpen = open;
  if (!open) OPTIONS_Store();
}

// The second test of the flag catches a page that closed itself during OPTIONS_Show: storing and
// the widget reset then follow in that same frame.
bool OPTIONS_Update() {
  if (OptionsOpen) {
    OPTIONS_Show();
    if (OptionsOpen) return false;
  }
  OPTIONS_Store();
  UI_Reset();
  return true;
}

void OPTIONS_Show() {
  // 1.
  OptionsPlayer player;
  // Here hasPlayer also demands a hideTips pointer; a player without one is treated like no player
  // as far as the tips go.
  const bool hasPlayer = CurrentPlayer(&player) && player.hideTips;
  WorkFullScreen = !Config.windowed;
  // Any width but 1024 counts as the 800 choice, so a width of 1280 becomes 800 x 600 at the end
  // of this same call.
  WorkSize = Config.width == 1024 ? kSize1024 : kSize800;
  WorkSound = SoundState.soundVolume;
  WorkMusic = SoundState.musicVolume;
  WorkTips = hasPlayer ? !*player.hideTips : 1;
  // The record holds "hide" and the widget "show". Comparing with the value before the page ran
  // means the byte is written only on a real change: a hideTips of 2 shows as 0 and stays 2 if
  // untouched.
  const int32_t tipsBefore = WorkTips;
  // Other pages bind these numbers too: theirs come back afterwards.
  int32_t* savedInts[PAGE_BINDINGS];
  float* savedFloats[PAGE_BINDINGS];
  for (int32_t i = 0; i < PAGE_BINDINGS; i++) savedInts[i] = PageIntBindings[i], savedFloats[i] = PageFloatBindings[i];
  PAGE_BindInt(kBindFullScreen, &WorkFullScreen);
  PAGE_BindInt(kBindSize, &WorkSize);
  PAGE_BindFloat(kBindSound, &WorkSound);
  PAGE_BindFloat(kBindMusic, &WorkMusic);
  PAGE_BindInt(kBindTips, &WorkTips);
  // 2.
  EffectsLevel = 1.0f;
  // 3.
  if (PAGE_Show(kPage, true) == kCloseCommand) OptionsOpen = false;
  for (int32_t i = 0; i < PAGE_BINDINGS; i++) PageIntBindings[i] = savedInts[i], PageFloatBindings[i] = savedFloats[i];
  // 4.
  if (hasPlayer && WorkTips != tipsBefore) *player.hideTips = !WorkTips;
  // Exact float comparison is enough, because the working value was copied from this same field
  // before the page ran.
  if (WorkMusic != SoundState.musicVolume) SND_SetMusicVolume(WorkMusic);
  if (WorkSound != SoundState.soundVolume) SND_SetSoundVolume(WorkSound);
  if (WorkFullScreen && Config.windowed) {
    Config.windowed = 0;
    DEV_Reset("Options:FullScreen");
  } else if (!WorkFullScreen && !Config.windowed) {
    Config.windowed = 1;
    DEV_Reset("Options:Windowed");
  }
  if (WorkSize == kSize800 && Config.width != 800) SetSize(800, 600, "Options:800");
  else if (WorkSize == kSize1024 && Config.width != 1024) SetSize(1024, 768, "Options:1024");
}

void OPTIONS_Store() {
  CFG_WriteSettings();
  OptionsPlayer player;
  if (!CurrentPlayer(&player)) return;
  // The volumes come from SoundState, not from the working values, so storing also works when the
  // page has never been shown.
  if (player.soundVolume) *player.soundVolume = SoundState.soundVolume;
  if (player.musicVolume) *player.musicVolume = SoundState.musicVolume;
}

float OPTIONS_EffectsLevel() { return EffectsLevel; }
