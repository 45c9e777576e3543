// The game flow's calls into the play screen, which is not part of the game
// yet: the HUD with its pause and level-end overlays, the arcade result, the
// editor's dialogs. Each entry starts as the stand-in in
// minihud.cpp; the owning module's function replaces the entry's use when
// that module exists. Tests swap entries to record calls, and
// GAME_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

struct GameHooks {
  void (*playScreen)();        // GameMode 2: pop-ups, HUD and overlays (after the room's danger)
  void (*arcadeResult)();      // GameMode 7: the arcade result screen
  void (*editorDialog)();      // GameModes 9 to 14: the editor's dialogs
  bool (*hudPaused)();         // the pause overlay holds the game
  void (*hudDrawMoveHint)();   // HUD_DrawMoveHint
};

extern GameHooks GAME_Hooks;

void GAME_ResetHooks();   // every entry back to its stand-in, the stand-ins' state as at start
