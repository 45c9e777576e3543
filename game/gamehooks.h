// The game flow's calls into the two modules that are not part of the game
// yet: the room around the board (its set-up, set pieces, board scenery and
// measure, lights, engine lights and the background presets) and the play
// screen (the HUD with its pause and level-end overlays, the arcade result,
// the editor's dialogs and intro). Each entry starts as the stand-in in
// gamehooks.cpp (the play screen's in minihud.cpp); the owning module's
// function replaces the entry's use when that module exists. Tests swap
// entries to record calls, and GAME_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

struct GameHooks {
  /*---- room ----*/
  void (*roomSetUp)();                                  // ROOM_Setup
  void (*roomSpawnSetPieces)();                         // ROOM_SpawnSetPieces
  void (*roomEndLevelObjects)();                        // a restart's end of the room's processes
  void (*roomBuildBoard)();                             // ROOM_BuildBoard
  void (*roomMeasureBoard)();                           // ROOM_MeasureBoard
  // The board's middle and extents as the last measure found them.
  void (*roomBoardPlace)(float* centreX, float* centreY, float* across, float* along);
  void (*roomSetLights)();                              // ROOM_SetLights
  void (*roomDrawEngineLights)();                       // ROOM_DrawEngineLights
  bool (*bgLoadPreset)(const char* title);              // BG_LoadPreset

  /*---- play screen ----*/
  void (*playScreen)();                                 // GameMode 2: danger, pop-ups, HUD and overlays
  void (*arcadeResult)();                               // GameMode 7: the arcade result screen
  void (*editorDialog)();                               // GameModes 9 to 14: the editor's dialogs
  bool (*hudPaused)();                                  // the pause overlay holds the game
  void (*hudDrawMoveHint)();                            // HUD_DrawMoveHint
  void (*editorSetIntro)();                             // the editor's intro page shows at its first entry
};

extern GameHooks GAME_Hooks;

void GAME_ResetHooks();   // every entry back to its stand-in, the stand-ins' state as at start
