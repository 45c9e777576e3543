// Disco light groups: the group table, the pattern table the room changes
// while playing, the lights' process and the per-frame stepping; beside
// them the platform ring's group and the pattern last asked of it.
#include "effects/disco.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "render/mesh.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "world/obj.h"

namespace {

// Disco lights are driven in two halves. DISCO_Update turns each running group's timer into a step
// and writes a colour index into intVars[0] of its lights, and every light's own process,
// DISCO_Process, notices the change and swaps its mesh. Groups hold only a pattern id, so a table
// row rewritten by DISCO_ShowNextDrop changes whichever group is running it. The ring functions at
// the end are a thin layer over DISCO_SetPattern for one chosen group.
constexpr int32_t DISCO_AREA = 1;
constexpr int32_t DISCO_BAND = 7;          // steps of pattern 2 lit with the next drop's colour
constexpr int32_t DISCO_NEXT_DROP = 2;     // the pattern that shows it

// The list must stay shorter than DISCO_MAX_STEPS, because the end mark is written in the slot
// after the last step.
DiscoPattern Row(int32_t id, int32_t mode, float period, std::initializer_list<int32_t> steps, float duration,
                 int32_t next) {
  DiscoPattern p{};
  p.id = id;
  p.kind = DISCO_KIND_TIMED;
  p.mode = mode;
  p.period = period;
  int32_t n = 0;
  for (int32_t s : steps) p.steps[n++] = s;
  p.steps[n] = DISCO_END_STEP;
  p.stepCount = n;
  p.duration = duration;
  p.next = next;
  return p;
}

// The same colour, times over.
DiscoPattern Repeated(int32_t id, int32_t mode, float period, std::initializer_list<std::pair<int32_t, int32_t>> runs,
                      float duration, int32_t next) {
  // The empty list lets Row fill the other fields; steps and count are then written here. Pattern
  // 10, 8 red and 8 off, gets 16 steps with the end mark at index 16.
  DiscoPattern p = Row(id, mode, period, {}, duration, next);
  int32_t n = 0;
  for (const auto& [colour, times] : runs)
    for (int32_t i = 0; i < times; i++) p.steps[n++] = colour;
  p.steps[n] = DISCO_END_STEP;
  p.stepCount = n;
  return p;
}

// Indexed by colour, so the order must follow the DISCO_* colour values.
const char* const DISCO_MESHES[] = {nullptr,           "BFM_DISCO_WHITE",  "BFM_DISCO_RED",   "BFM_DISCO_GREEN",
                                    "BFM_DISCO_BLUE",  "BFM_DISCO_PURPLE", "BFM_DISCO_YELLOW"};

int32_t discoRingGroup = -1;
int32_t discoRemembered = 0;

// The count alone is not enough: a freed slot stays below DiscoGroupCount with active 0.
bool ValidGroup(int32_t group) { return group >= 0 && group < DiscoGroupCount && DiscoGroups[group].active; }

void SetAll(DiscoGroup& g, int32_t colour) {
  for (int32_t i = 0; i < g.lightCount; i++)
    if (g.lights[i]) g.lights[i]->intVars[0] = colour;
}

}  // namespace

DiscoGroup DiscoGroups[DISCO_MAX_GROUPS];
int32_t    DiscoGroupCount = 0;

// Pattern 2 starts as 32 dark steps, and DISCO_ShowNextDrop paints the first 7. The
// DISCO_TABLE_END row must stay last, since the table loops stop only at its id.
DiscoPattern DiscoPatterns[] = {
    Repeated(2, DISCO_MODE_CHASE, 0.03f, {{DISCO_OFF, 32}}, 0.0f, 0),
    Row(3, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_RED}, 1.0f, 0),
    Row(4, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_GREEN}, 1.0f, 0),
    Row(5, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_BLUE}, 1.0f, 0),
    Row(6, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_PURPLE}, 1.0f, 0),
    Row(7, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_YELLOW}, 1.0f, 0),
    Row(8, DISCO_MODE_ALL, 0.1f, {DISCO_OFF, DISCO_WHITE}, 1.0f, 0),
    Row(9, DISCO_MODE_CHASE, 0.03f,
        {DISCO_RED, DISCO_RED, DISCO_GREEN, DISCO_GREEN, DISCO_BLUE, DISCO_BLUE, DISCO_PURPLE, DISCO_PURPLE,
         DISCO_YELLOW, DISCO_YELLOW},
        2.0f, 0),
    Repeated(10, DISCO_MODE_CHASE, 0.03f, {{DISCO_RED, 8}, {DISCO_OFF, 8}}, 0.0f, 0),
    Repeated(11, DISCO_MODE_CHASE, 0.02f,
             {{DISCO_RED, 6}, {DISCO_GREEN, 6}, {DISCO_BLUE, 6}, {DISCO_PURPLE, 6}, {DISCO_YELLOW, 6}}, 0.0f, 0),
    Repeated(12, DISCO_MODE_CHASE, 0.02f, {{DISCO_RED, 1}, {DISCO_OFF, 8}}, 0.0f, 0),
    Row(DISCO_TABLE_END, DISCO_MODE_CHASE, 0.0f, {}, 0.0f, 0),
};

/*---- groups ----*/

void DISCO_CountSteps() {
  for (DiscoPattern* p = DiscoPatterns; p->id != DISCO_TABLE_END; p++) {
    // Steps are counted up to the end mark, or to DISCO_MAX_STEPS when a row has none.
    int32_t n = 0;
    while (n < DISCO_MAX_STEPS && p->steps[n] != DISCO_END_STEP) n++;
    p->stepCount = n;
  }
}

void DISCO_ClearGroups() {
  // Only the records are wiped here; unlike DISCO_FreeGroup, this kills no light objects.
  for (DiscoGroup& g : DiscoGroups) g = DiscoGroup{};
  DiscoGroupCount = 0;
  discoRingGroup = -1;
  discoRemembered = 0;
}

void DISCO_Reset() {
  DISCO_CountSteps();
  DISCO_ClearGroups();
}

// Freed slots are reused before the count grows. The slot is not marked here: until the caller
// sets active, another call returns the same index.
int32_t DISCO_AllocGroup() {
  for (int32_t i = 0; i < DiscoGroupCount; i++)
    if (!DiscoGroups[i].active) return i;
  if (DiscoGroupCount < DISCO_MAX_GROUPS) return DiscoGroupCount++;
  return -1;
}

void DISCO_FreeGroup(int32_t group) {
  if (group < 0 || group >= DiscoGroupCount) return;
  DiscoGroup& g = DiscoGroups[group];
  // The lights are killed before the record is wiped, as it holds the references needed to reach
  // them.
  for (int32_t i = 0; i < g.lightCount; i++)
    if (g.lights[i]) OBJ_Kill(g.lights[i]);
  g = DiscoGroup{};
  if (discoRingGroup == group) discoRingGroup = -1;
}

int32_t DISCO_MakeRing(int32_t count, float x, float y, float z, float radius, float scale, bool inward) {
  const int32_t group = DISCO_AllocGroup();
  if (group < 0) return -1;
  DiscoGroup& g = DiscoGroups[group];
  g = DiscoGroup{};
  g.active = 1;
  // No light reference may land outside the group.
  if (count > DISCO_MAX_LIGHTS) count = DISCO_MAX_LIGHTS;
  if (count < 0) count = 0;
  for (int32_t i = 0; i < count; i++) {
    Object* light = OBJ_New(DISCO_Process, nullptr);
    // When no object can be made the group keeps the lights it has, still spaced for the full
    // count, so the ring has a gap.
    if (!light) break;
    const float f = (float)i / (float)count;
    Transform& t = light->transform;
    t.scale = Vector{scale, scale, scale};
    // Light 0 stands at +y and the ring lies in the x/y plane. With 4 lights, light 1 has f = 0.25
    // and stands at +x.
    Vector d{sinf(MATH_TWO_PI * f), cosf(MATH_TWO_PI * f), 0.0f};
    VEC_Normalise(d);
    t.position = Vector{x + d.x * radius, y + d.y * radius, z + d.z * radius};
    t.up = Vector{0.0f, 0.0f, 1.0f};
    t.direction = inward ? Vector{-d.x, -d.y, -d.z} : d;
    TRANSFORM_Invalidate(t);
    light->area = DISCO_AREA;
    // The light's place in the ring, which the chase mode adds to the group's step.
    light->intVars[1] = i;
    light->floatVars[0] = f;
    g.lights[g.lightCount++] = light;
  }
  DISCO_SetPattern(group, 0);
  return group;
}

DiscoGroup* DISCO_SetPattern(int32_t group, int32_t pattern) {
  if (!ValidGroup(group)) return nullptr;
  DiscoGroup& g = DiscoGroups[group];
  if (g.pattern != pattern) {
    g.pattern = pattern;
    g.timer = 0.0f;
    g.step = 0;
    // DISCO_Update skips pattern 0, so the lights have to be darkened here.
    if (pattern == 0) SetAll(g, DISCO_OFF);
  }
  return &g;
}

int32_t DISCO_GetPattern(int32_t group) { return ValidGroup(group) ? DiscoGroups[group].pattern : 0; }

DiscoPattern* DISCO_FindPattern(int32_t id) {
  for (DiscoPattern* p = DiscoPatterns; p->id != DISCO_TABLE_END; p++)
    if (p->id == id) return p;
  return nullptr;
}

const char* DISCO_MeshName(int32_t colour) {
  return colour > DISCO_OFF && colour <= DISCO_YELLOW ? DISCO_MESHES[colour] : nullptr;
}

void DISCO_Process() {
  Object* self = OBJ_Current;
  self->renderType = OBJ_RENDER_MESH;
  int32_t shown = DISCO_OFF;
  for (;;) {
    const int32_t colour = self->intVars[0];
    // The mesh is set only when the colour changes; a value outside the colour range leaves the
    // mesh as it is.
    if (colour != shown && colour >= DISCO_OFF && colour <= DISCO_YELLOW) {
      const char* name = DISCO_MeshName(colour);
      OBJ_SetMesh(self, name ? MESH_Find(name) : 0, true);
    }
    shown = colour;
    OBJ_Wait(1);
  }
}

void DISCO_Update() {
  const float dt = FrameTimer.scaledFrameSeconds;
  for (int32_t index = 0; index < DiscoGroupCount; index++) {
    DiscoGroup& g = DiscoGroups[index];
    // Patterns 0 and 1 are never looked up: their lights keep the colours they last had.
    if (!g.active || g.pattern <= 1) continue;
    const DiscoPattern* p = DISCO_FindPattern(g.pattern);
    if (!p) continue;
    g.timer += dt;
    // Pattern 3 blinks for 1 second, then goes on to pattern 0, which turns the lights off.
    if (p->duration > 0.0f && g.timer > p->duration) {
      DISCO_SetPattern(index, p->next);
      // The next pattern is stepped from the next frame on; none stops here.
      continue;
    }
    // The room rewrites the table while playing: a pattern without steps
    // or without a period holds its lights.
    const int32_t count = p->stepCount;
    if (count <= 0) continue;
    switch (p->kind) {
      case DISCO_KIND_TIMED:
        // Pattern 9 has 10 steps of 0.03 s: at 0.35 s the division gives 11, which wraps to step
        // 1.
        g.step = p->period > 0.0f ? (int32_t)(g.timer / p->period) % count : 0;
        break;
      case DISCO_KIND_SINE:
        // Here the period is one whole sweep back and forth, not one step. With 8 steps it starts
        // at 4; the peak of the sine would give 8, one past the end, and the remainder turns that
        // into 0.
        g.step = p->period > 0.0f
                     ? (int32_t)((sinf(MATH_TWO_PI * g.timer / p->period) * 0.5f + 0.5f) * (float)count) % count
                     : 0;
        break;
      case DISCO_KIND_RANDOM:
        g.step = MATH_RandInt(0, count) % count;
        break;
      default:
        break;
    }
    if (p->mode == DISCO_MODE_CHASE) {
      // Each light reads the list at its own offset, so colours travel toward lower indices as the
      // step grows. In pattern 10, light 10 at step 8 reads entry 18 % 16 = 2, red.
      for (int32_t i = 0; i < g.lightCount; i++)
        if (Object* light = g.lights[i]) light->intVars[0] = p->steps[(light->intVars[1] + g.step) % count];
    } else if (p->mode == DISCO_MODE_ALL) {
      SetAll(g, p->steps[g.step]);
    }
  }
}

// The entry is emptied in place and lightCount stays, which is why loops over the lights test for
// null.
void DISCO_ForgetObject(const Object* obj) {
  for (int32_t index = 0; index < DiscoGroupCount; index++) {
    DiscoGroup& g = DiscoGroups[index];
    for (int32_t i = 0; i < g.lightCount; i++)
      if (g.lights[i] == obj) g.lights[i] = nullptr;
  }
}

/*---- the platform's ring ----*/

void DISCO_SetRingGroup(int32_t group) { discoRingGroup = group; }
int32_t DISCO_RingGroup() { return discoRingGroup; }

void DISCO_SetRingPattern(int32_t pattern) {
  if (discoRingGroup == -1) return;
  DISCO_SetPattern(discoRingGroup, pattern);
  discoRemembered = pattern;
}

int32_t DISCO_RememberedPattern() { return discoRemembered; }
void    DISCO_ForgetRememberedPattern() { discoRemembered = 0; }

int32_t DISCO_DropColour(int32_t blockType) {
  switch (blockType) {
    case 1: return DISCO_RED;
    case 2: return DISCO_GREEN;
    case 3: return DISCO_BLUE;
    case 4: return DISCO_PURPLE;
    case 5: return DISCO_YELLOW;
    default: return DISCO_WHITE;
  }
}

void DISCO_ShowNextDrop(int32_t blockType, float difficulty) {
  DiscoPattern* p = DISCO_FindPattern(DISCO_NEXT_DROP);
  if (!p) return;
  // The step time falls from 0.03 s at difficulty 0 to 0.01 s at 1, so the 32 steps go round in
  // 0.96 s down to 0.32 s.
  p->period = (1.0f - difficulty) * 0.02f + 0.01f;
  const int32_t colour = DISCO_DropColour(blockType);
  // Only the band is rewritten; the dark steps after it and the step count stay valid.
  for (int32_t i = 0; i < DISCO_BAND; i++) p->steps[i] = colour;
  // If the ring already runs this pattern its timer goes on, and the new colour shows at the next
  // update. The remembered pattern is left alone, unlike in DISCO_SetRingPattern.
  if (discoRingGroup != -1) DISCO_SetPattern(discoRingGroup, DISCO_NEXT_DROP);
}
