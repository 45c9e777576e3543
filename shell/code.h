// Typed key sequences: hidden six-key sequences that switch two game flags
// and report the change on a short panel.
#pragma once
#include <cstdint>

constexpr int CODE_MAX_ELEMENTS = 100;

struct CodeSequence {
  int32_t     elements[CODE_MAX_ELEMENTS];   // keys stored with a position offset; ended by 0
  int32_t     progress;                      // elements matched so far
  uint8_t*    flag;
  uint8_t     toggle;                        // 1: a completion inverts the flag; 0: sets it
  const char* registryName;                  // none: not persisted
};

extern uint8_t CODE_ShowEditor;       // the title page shows its level-editor button
extern uint8_t CODE_OpenAllLevels;    // every puzzle level opens without its star requirement

void CODE_LoadFlags();   // start-up: persisted flags from the registry (absent values leave them)
void CODE_SaveFlags();   // every persisted flag to the registry
void CODE_Update();      // every frame, inside the scene after the screens

// The panel, for its drawing and for tests.
const char* CODE_PanelText();
float CODE_PanelTimer();
// Draws the panel at alpha a through the drawer the text module registers
// (a dimmed screen and the panel text centred); nothing while none is.
void CODE_DrawPanel(float a);
using CodePanelDrawer = void (*)(const char* text, float alpha);
void CODE_SetPanelDrawer(CodePanelDrawer drawer);

// The table (ended by a record whose first element is 0) and the offset
// stored with the key at each position.
CodeSequence* CODE_Table();
int32_t CODE_Offset(int position);
void CODE_ResetProgress();
