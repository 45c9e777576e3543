// Typed key sequences: each key of the frame advances or restarts every
// sequence; a completed one switches its flag and shows a short panel.
#include "shell/code.h"

#include <cstdio>
#include <cstring>

#include "shell/key.h"
#include "shell/maths.h"
#include "shell/reg.h"

uint8_t CODE_ShowEditor = 0;
uint8_t CODE_OpenAllLevels = 0;

namespace {

constexpr int kPanelBytes = 128;
constexpr float kPanelSeconds = 1.5f;

// Keys are stored with an offset that grows with their position, so the
// sequences never stand as plain text in the program.
constexpr int32_t Offset(int position) { return 0x1D + 7 * position; }

struct Encoded {
  int32_t e[CODE_MAX_ELEMENTS];
};
constexpr Encoded Encode(const char* keys) {
  Encoded out{};
  for (int i = 0; keys[i] && i < CODE_MAX_ELEMENTS - 1; i++) out.e[i] = keys[i] + Offset(i);
  return out;
}
constexpr Encoded kEditor = Encode("HFEDIT");
constexpr Encoded kAllLevels = Encode("OPENUP");

CodeSequence g_table[3];
bool g_tableReady = false;

char g_panelText[kPanelBytes];
float g_panelTimer = 0.0f;
CodePanelDrawer g_panelDrawer = nullptr;

void Prepare() {
  if (g_tableReady) return;
  g_tableReady = true;
  memset(g_table, 0, sizeof(g_table));
  memcpy(g_table[0].elements, kEditor.e, sizeof(kEditor.e));
  g_table[0].flag = &CODE_ShowEditor;
  g_table[0].toggle = 1;
  g_table[0].registryName = "C01";
  memcpy(g_table[1].elements, kAllLevels.e, sizeof(kAllLevels.e));
  g_table[1].flag = &CODE_OpenAllLevels;
  g_table[1].toggle = 1;
  g_table[1].registryName = nullptr;
  // g_table[2] stays zero: the end of the table.
}

void Complete(CodeSequence& s) {
  const char* state;
  if (s.toggle) {
    *s.flag = *s.flag ? 0 : 1;
    state = *s.flag ? " : ON" : " : OFF";
  } else {
    *s.flag = 1;
    state = " : ACTIVE";
  }
  s.progress = 0;

  int at = 0;
  for (int i = 0; i < CODE_MAX_ELEMENTS && s.elements[i] && at < kPanelBytes - 1; i++)
    g_panelText[at++] = (char)(s.elements[i] - Offset(i));
  g_panelText[at] = 0;
  strncat(g_panelText, state, (size_t)(kPanelBytes - 1 - at));
  g_panelTimer = 1.0f;

  if (s.registryName) CODE_SaveFlags();
}

}  // namespace

CodeSequence* CODE_Table() {
  Prepare();
  return g_table;
}

int32_t CODE_Offset(int position) { return Offset(position); }

void CODE_ResetProgress() {
  Prepare();
  for (CodeSequence* s = g_table; s->elements[0]; s++) s->progress = 0;
  g_panelTimer = 0.0f;
  g_panelText[0] = 0;
}

void CODE_LoadFlags() {
  Prepare();
  for (CodeSequence* s = g_table; s->elements[0]; s++)
    if (s->registryName) REG_ReadBool(s->registryName, s->flag);   // absent: the flag stays
}

void CODE_SaveFlags() {
  Prepare();
  for (CodeSequence* s = g_table; s->elements[0]; s++)
    if (s->registryName) REG_WriteBool(s->registryName, *s->flag != 0);
}

void CODE_Update() {
  Prepare();
  const int32_t key = KeyState.keyPressedThisFrame;
  if (key) {
    for (CodeSequence* s = g_table; s->elements[0]; s++) {
      const int p = s->progress;
      // A wrong key restarts the sequence and is not taken as its first key.
      if (p < 0 || p >= CODE_MAX_ELEMENTS - 1 || key + Offset(p) != s->elements[p]) {
        s->progress = 0;
        continue;
      }
      s->progress = p + 1;
      if (s->elements[s->progress] == 0) Complete(*s);
    }
  }

  if (g_panelTimer > 0.0f) {
    float a = MATH_EaseInOut(MATH_Envelope(g_panelTimer, 0.0f, 0.2f, 0.8f, 1.0f));
    CODE_DrawPanel(a);
    MATH_CountDown(g_panelTimer, kPanelSeconds);
  }
}

const char* CODE_PanelText() { return g_panelText; }
float CODE_PanelTimer() { return g_panelTimer; }

void CODE_SetPanelDrawer(CodePanelDrawer drawer) { g_panelDrawer = drawer; }

void CODE_DrawPanel(float a) {
  if (g_panelDrawer) g_panelDrawer(g_panelText, a);
}
