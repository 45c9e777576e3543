// Cursor shapes. The program's two cursors (resources 129 and 130) are drawn
// here as small images: a pointer, and the same pointer lit while pressed.
#include "shell/cur.h"

#include <cstdint>

#include "platform/input.h"
#include "shell/mouse.h"

namespace {

constexpr int kSize = 32;

// Holds the shared system arrow, which is never freed here; g_normal and g_pressed may equal it
// when loading falls back.
CursorHandle g_arrow = nullptr;
CursorHandle g_normal = nullptr;
CursorHandle g_pressed = nullptr;
CursorHandle g_current = nullptr;   // the shape last set
CursorChoiceFn g_choice = nullptr;
bool g_shown = true;

/*---- the images ----*/

struct Point { float x, y; };
// The pointer's outline, hotspot at its tip (0, 0).
constexpr Point kPointer[] = {{0.5f, 0.5f}, {0.5f, 20.5f}, {5.5f, 15.5f}, {9.5f, 24.5f},
                              {12.5f, 23.0f}, {8.8f, 14.5f}, {15.5f, 14.5f}};

// Even-odd test: each outline edge crossed to the right of the point flips the result. j starts at
// the last corner, so the closing edge counts too. At (2.5, 10.5) only that edge lies to the
// right, at x about 11.2, so one flip gives inside.
bool InPointer(float x, float y) {
  bool in = false;
  const int n = (int)(sizeof(kPointer) / sizeof(kPointer[0]));
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = kPointer[i];
    const Point& b = kPointer[j];
    // The straddle test comes first and rejects level edges, so the division never sees a zero
    // height.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// Fill inside the outline, a dark edge one pixel wide around it, clear elsewhere.
void DrawPointer(uint32_t* argb, uint32_t fill, uint32_t edge) {
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      uint32_t c = 0;
      if (InPointer(x + 0.5f, y + 0.5f)) {
        c = fill;
      } else {
        // Looks at the eight neighbours, diagonals included, and stops at the first hit; this
        // relies on edge being non-zero.
        for (int dy = -1; dy <= 1 && !c; dy++)
          for (int dx = -1; dx <= 1 && !c; dx++)
            if (InPointer(x + dx + 0.5f, y + dy + 0.5f)) c = edge;
      }
      argb[y * kSize + x] = c;
    }
  }
}

struct CursorResource {
  int number;
  uint32_t fill, edge;
};
constexpr CursorResource kResources[] = {
    {CUR_RES_NORMAL, 0xFFF4EEDCu, 0xFF20242Cu},    // pale pointer
    {CUR_RES_PRESSED, 0xFFFFB340u, 0xFF3A1E04u},   // lit amber while a button is down
};

// Compares with g_arrow, so CUR_Init must free the old cursors before it fetches the arrow again.
void Free(CursorHandle& cursor) {
  if (cursor && cursor != g_arrow) INPUT_FreeCursor(cursor);
  cursor = nullptr;
}

}  // namespace

void CUR_DefaultChoice() {
  const MouseStateRec& m = MouseState;
  // Outside wins over a held button.
  if (m.outside) {
    CUR_Set(g_arrow);
    return;
  }
  bool anyDown = false;
  for (const MouseButtonRec& b : m.button) anyDown = anyDown || b.down;
  CUR_Set(anyDown ? g_pressed : g_normal);
}

void CUR_Init(CursorChoiceFn choice) {
  Free(g_normal);
  Free(g_pressed);
  g_arrow = INPUT_ArrowCursor();
  g_normal = CUR_Load(CUR_RES_NORMAL);
  g_pressed = CUR_Load(CUR_RES_PRESSED);
  g_choice = choice ? choice : CUR_DefaultChoice;
  CUR_Update();
}

void CUR_Update() {
  // Before CUR_Init there is no choice, so CUR_Show only records its flag, which CUR_Init then
  // applies.
  if (!g_choice) return;
  if (g_shown) g_choice();
  else CUR_Set(MouseState.outside ? g_arrow : nullptr);
}

void CUR_Show(bool shown) {
  g_shown = shown;
  CUR_Update();
}

CursorHandle CUR_Load(int resource) {
  for (const CursorResource& r : kResources) {
    if (r.number != resource) continue;
    uint32_t image[kSize * kSize];
    DrawPointer(image, r.fill, r.edge);
    // A failed creation leaves the loop and ends in the arrow, as an unknown number does.
    if (CursorHandle c = INPUT_CreateCursor(image, kSize, kSize, 0, 0)) return c;
    break;
  }
  return INPUT_ArrowCursor();
}

void CUR_Set(CursorHandle cursor) {
  g_current = cursor;
  INPUT_SetCursor(cursor);
}

bool CUR_IsShown() { return g_shown; }
CursorHandle CUR_Arrow() { return g_arrow; }
CursorHandle CUR_Normal() { return g_normal; }
CursorHandle CUR_Pressed() { return g_pressed; }
CursorHandle CUR_Current() { return g_current; }
