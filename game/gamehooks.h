// The game flow's call into the level editor, which is not part of the game
// yet: its intro page at the editor's first entry. The entry starts as the
// stand-in in gamehooks.cpp; the editor's function replaces its use when the
// editor exists. GAME_ResetHooks puts the stand-in back.
#pragma once
#include <cstdint>

struct GameHooks {
  void (*editorSetIntro)();    // the editor's intro page shows at its first entry
};

extern GameHooks GAME_Hooks;

void GAME_ResetHooks();   // every entry back to its stand-in
