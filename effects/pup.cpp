// Puppets: the animation table, the puppets of boned objects and their
// playback. The archive hands PAN items to the table at start-up; game code
// and scripts start animations by name; the world update steps every
// running puppet once a frame (PUP_UpdateAll).
#include "effects/pup.h"

#include <cstdio>
#include <cstring>

#include "render/mesh.h"
#include "shell/app.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/obj.h"

PanSlot PanSlots[PUP_ANIM_ROWS];

static PupEventRunner PupRunEvent = nullptr;

// Names asked for and missing, each logged once.
static constexpr int32_t PUP_MISSING_NAMES = 64;
static char    PupMissing[PUP_MISSING_NAMES][PUP_NAME_SIZE];
static int32_t PupMissingCount = 0;

static bool PUP_ValidIndex(int32_t index) { return index > 0 && index < PUP_ANIM_ROWS; }

static Puppet* PUP_Current() {
  Object* obj = OBJ_Current;
  return obj && obj->puppet && obj->puppet->bones ? obj->puppet : nullptr;
}

static Vector PUP_Lerp(const Vector& a, const Vector& b, float f) {
  return Vector{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

/*---- the animation table ----*/

static void PUP_LoadStubItem(const char*, uint8_t* data, int32_t) {
  PUP_Stub();
  // Kept items belong to their loader: nothing uses these, so they go.
  if (data) MEM_Free(data, "PUP_Stub");
}

void PUP_Reset() {
  for (PanSlot& slot : PanSlots)
    if (slot.block) MEM_Free(slot.block, "PUP_Reset");
  std::memset(PanSlots, 0, sizeof PanSlots);
  std::memset(PupMissing, 0, sizeof PupMissing);
  PupMissingCount = 0;
  LMO_SetTypeTarget("PAN", PUP_LoadArchiveItem);
  LMO_SetTypeTarget("PUP", PUP_LoadStubItem);
}

int32_t PUP_RegisterAnim(const char* name, uint8_t* block, int32_t size) {
  if (!block) return 0;
  if (!name || !name[0] || std::strlen(name) >= (size_t)PUP_NAME_SIZE) {
    LOG_Write("PUP_RegisterAnim : bad animation name");
    return 0;
  }
  int32_t row = 0;
  for (int32_t i = 1; i < PUP_ANIM_ROWS; i++) {
    if (!PanSlots[i].name[0]) {
      row = i;   // the first empty row: the name is not in the table
      break;
    }
    if (std::strcmp(PanSlots[i].name, name) == 0) {
      row = i;
      break;
    }
  }
  if (!row) return 0;
  if (PanSlots[row].block) return row;   // the first registration wins
  const char* reason = "";
  if (!PAN_Validate(block, size, &reason)) {
    LOG_Write("Bad Animation (%s) : %s", name, reason);
    return 0;
  }
  PanSlot& slot = PanSlots[row];
  std::snprintf(slot.name, PUP_NAME_SIZE, "%s", name);
  slot.block = block;
  slot.size = size;
  return row;
}

int32_t PUP_FindAnim(const char* name) {
  if (!name || !name[0]) return 0;
  for (int32_t i = 1; i < PUP_ANIM_ROWS && PanSlots[i].name[0]; i++)
    if (std::strcmp(PanSlots[i].name, name) == 0) return i;
  // Callers ask every frame: say it once per name.
  for (int32_t i = 0; i < PupMissingCount; i++)
    if (std::strncmp(PupMissing[i], name, PUP_NAME_SIZE - 1) == 0) return 0;
  LOG_Write("Missing Animation : %s", name);
  if (PupMissingCount < PUP_MISSING_NAMES) std::snprintf(PupMissing[PupMissingCount++], PUP_NAME_SIZE, "%s", name);
  return 0;
}

PanView PUP_AnimView(int32_t index) {
  if (!PUP_ValidIndex(index) || !PanSlots[index].block) return PanView();
  return PanView(PanSlots[index].block, PanSlots[index].size);
}

int32_t PUP_Stub() { return 0; }

void PUP_LoadArchiveItem(const char* cid, uint8_t* data, int32_t size) {
  if (!data) return;
  const int32_t row = PUP_RegisterAnim(cid, data, size);
  if (!row || PanSlots[row].block != data) MEM_Free(data, cid);
}

/*---- puppets ----*/

void PUP_SetPuppet() {
  Object* obj = OBJ_Current;
  // Any puppet already there stays: a second one would leak the first.
  if (!obj || obj->puppet) return;
  const BfmView view = MESH_View(obj->mesh);
  const int32_t count = view.BoneCount();
  if (count <= 0) return;
  if (count > PUP_MAX_BONES) {
    LOG_Write("PUP_SetPuppet : %s has %d bones, more than %d", MeshRows[obj->mesh].name, (int)count,
              (int)PUP_MAX_BONES);
    return;
  }
  Puppet* pup = (Puppet*)MEM_Calloc(sizeof(Puppet), "PUP_SetPuppet");
  BoneState* bones = (BoneState*)MEM_Alloc(sizeof(BoneState) * (size_t)(count + 1), "Puppet Indys");
  if (!pup || !bones) {
    if (pup) MEM_Free(pup, "PUP_SetPuppet");
    if (bones) MEM_Free(bones, "Puppet Indys");
    return;
  }
  obj->renderType = OBJ_RENDER_PUPPET;
  std::memset(bones, 0, sizeof(BoneState) * (size_t)(count + 1));
  const MeshBone* meshBones = view.Bones();
  for (int32_t i = 0; i < count; i++) {
    BoneState& b = bones[i];
    const MeshBone& m = meshBones[i];
    b.meshBone = i;
    b.position = m.bindPosition;
    b.direction = m.bindDirection;
    b.up = m.bindUp;
    b.scale = Vector{1.0f, 1.0f, 1.0f};
    b.lengthFactor = 1.0f;
    b.weight1 = m.limit1;
    b.weight2 = m.limit2;
    b.sourceDirection = b.direction;
    b.sourceUp = b.up;
  }
  pup->bones = bones;
  pup->boneCount = count;
  pup->slowTotal = 0.0f;
  pup->slowElapsed = 0.0f;
  obj->puppet = pup;
  PUP_UpdateBones(obj);
}

void PUP_Free(Object* obj) {
  if (!obj || !obj->puppet) return;
  if (obj->puppet->bones) MEM_Free(obj->puppet->bones, "Puppet Indys");
  MEM_Free(obj->puppet, "PUP_SetPuppet");
  obj->puppet = nullptr;
  if (obj->renderType == OBJ_RENDER_PUPPET) obj->renderType = OBJ_RENDER_MESH;
}

// An animation that cannot play still ends for whoever waits for it.
static void PUP_ReportEnd(Puppet* pup) {
  pup->finished = 1;
  pup->hold = 0;
  pup->endPending = 1;
}

bool PUP_SetAnim(int32_t index, bool keepTime) {
  Object* obj = OBJ_Current;
  Puppet* pup = PUP_Current();
  if (!pup) return false;
  const PanView view = PUP_AnimView(index);
  if (!view.Valid()) {
    PUP_ReportEnd(pup);
    return false;
  }
  if (index == pup->animation) return false;
  if (view.BoneCount() != pup->boneCount) {
    LOG_Fatal("%s is mismatched to %s", MeshRows[obj->mesh].name, PanSlots[index].name);
    PUP_ReportEnd(pup);
    return false;
  }
  pup->animation = index;
  pup->speed = 1.0f;
  pup->finished = 0;
  pup->hold = 0;
  pup->endPending = 0;
  pup->slowTotal = 0.0f;
  pup->slowElapsed = 0.0f;
  pup->currentKey = pup->eventKey = (uint8_t)((uint8_t)view.KeyCount() - 1);
  if (keepTime) {
    if (pup->time > view.Length()) pup->time = view.Length();
  } else {
    pup->time = view.KeyTime(0);
  }
  PUP_BlendFromPose(PUP_SET_ANIM_BLEND);
  return true;
}

void PUP_SetFrame(int32_t key) {
  Puppet* pup = PUP_Current();
  if (!pup) return;
  const PanView view = PUP_AnimView(pup->animation);
  if (!view.Valid()) return;
  if (key < 0) key = 0;
  if (key >= view.KeyCount()) key = view.KeyCount() - 1;
  pup->currentKey = (uint8_t)key;
  pup->time = view.KeyTime(key);
}

void PUP_BlendFromPose(float seconds) {
  Puppet* pup = PUP_Current();
  if (!pup) return;
  pup->blendRemaining = pup->blendTotal = seconds;
  pup->blendSourceRoot = pup->bones[0].position;
  for (int32_t i = 0; i < pup->boneCount; i++) {
    pup->bones[i].sourceDirection = pup->bones[i].direction;
    pup->bones[i].sourceUp = pup->bones[i].up;
  }
}

void PUP_BlendToAnim(int32_t index, float seconds, float weight) {
  Puppet* pup = PUP_Current();
  if (!pup || index == 0) return;
  const PanView view = PUP_AnimView(index);
  // The other animation's first key must have a record for every bone.
  if (!view.Valid() || view.BoneCount() != pup->boneCount) return;
  pup->blendRemaining = pup->blendTotal = seconds;
  pup->blendSourceRoot = PUP_Lerp(pup->bones[0].position, view.Root(0), weight);
  if (seconds == 0.0f) return;
  for (int32_t i = 0; i < pup->boneCount; i++) {
    BoneState& b = pup->bones[i];
    const PanBoneKey key = view.BoneKey(0, i);
    b.sourceDirection = PUP_Lerp(b.direction, key.direction, weight);
    b.sourceUp = PUP_Lerp(b.up, key.up, weight);
  }
}

void PUP_ResetPose() {
  Puppet* pup = PUP_Current();
  if (!pup) return;
  const PanView view = PUP_AnimView(pup->animation);
  // Without an animation, or with one of another bone count, there is no pose to snap to.
  if (!view.Valid() || view.BoneCount() != pup->boneCount) return;
  PUP_BlendFromPose(0.0f);
  const Vector root = view.Root(0);
  for (int32_t i = 0; i < pup->boneCount; i++) {
    BoneState& b = pup->bones[i];
    const PanBoneKey key = view.BoneKey(0, i);
    b.weight1 = b.weight2 = 1.0f;
    b.position = root;
    b.direction = key.direction;
    b.up = key.up;
  }
  PUP_UpdateBones(OBJ_Current);
}

void PUP_LimitBlend(float value) {
  Puppet* pup = PUP_Current();
  if (!pup) return;
  for (int32_t i = 0; i < pup->boneCount; i++) {
    if (pup->bones[i].weight1 > value) pup->bones[i].weight1 = value;
    if (pup->bones[i].weight2 > value) pup->bones[i].weight2 = value;
  }
}

void PUP_Jitter(float length) {
  Puppet* pup = PUP_Current();
  if (!pup) return;
  if (length == 0.0f) length = PUP_JITTER_LENGTH;
  for (int32_t i = 0; i < pup->boneCount; i++) {
    BoneState& b = pup->bones[i];
    Vector r;
    PUP_RandomVector(r, length);
    VEC_Add(b.direction, r);
    PUP_RandomVector(r, length);
    VEC_Add(b.up, r);
    b.weight1 = b.weight2 = 0.5f;
  }
}

/*---- playback ----*/

void PUP_SetEventRunner(PupEventRunner runner) { PupRunEvent = runner; }

void PUP_UpdateAll() {
  Object* was = OBJ_Current;
  Object* end = OBJ_DynamicList.End();
  for (Object *obj = OBJ_DynamicList.First(), *next; obj != end; obj = next) {
    next = obj->next;
    if (obj->state != OBJ_STATE_RUNNING || obj->renderType != OBJ_RENDER_PUPPET) continue;
    OBJ_Current = obj;
    PUP_Update();
  }
  OBJ_Current = was;
}

// The key pair around the time and the factor between them.
static void PUP_FindKeys(const PanView& view, float time, int32_t* a, int32_t* b, float* f) {
  const int32_t count = view.KeyCount();
  const float first = view.KeyTime(0);
  if (count > 1 && first < time) {
    int32_t k = 1;
    while (k < count - 1 && view.KeyTime(k) < time) k++;
    *b = k;
    *a = k - 1;
    const float ta = view.KeyTime(*a), tb = view.KeyTime(*b);
    *f = tb > ta ? (time - ta) / (tb - ta) : 1.0f;
  } else {
    // At or before the first key (or one key): from the last pose into the first.
    *a = count - 1;
    *b = 0;
    // A first key at time 0 with the time at 0 would divide 0 by 0: the first pose.
    *f = first > 0.0f ? time / first : 1.0f;
  }
  // Only a time left outside the animation (a far negative one) leaves 0..1.
  if (!(*f >= 0.0f)) *f = 0.0f;
  if (*f > 1.0f) *f = 1.0f;
}

void PUP_Update() {
  Object* obj = OBJ_Current;
  Puppet* pup = PUP_Current();
  if (!pup || !pup->animation) return;
  const PanView view = PUP_AnimView(pup->animation);
  if (!view.Valid()) return;
  const float dt = FrameTimer.scaledFrameSeconds;

  pup->blendRemaining -= dt;
  if (pup->blendRemaining < 0.0f) pup->blendRemaining = 0.0f;

  float step = dt;
  if (pup->slowTotal != 0.0f) {
    pup->slowElapsed += dt;
    if (pup->slowElapsed > pup->slowTotal) pup->slowElapsed = pup->slowTotal;
    step = dt * (1.0f - pup->slowElapsed / pup->slowTotal);
  }

  MeshBone* meshBones = PUP_GetMeshBones(obj);
  if (!meshBones || view.BoneCount() != pup->boneCount) {
    // PUP_SetAnim refuses such animations; a mesh changed under the puppet
    // could still get here. Said once, not every frame.
    if (!pup->mismatchLogged)
      LOG_Fatal("%s is mismatched to %s", MeshRows[obj->mesh].name, PanSlots[pup->animation].name);
    pup->mismatchLogged = 1;
    return;
  }

  const float length = view.Length();
  if (pup->time < 0.0f) pup->time += length;
  if (pup->time >= length) pup->time -= length;

  // A refused animation reports its end on this one step too.
  pup->finished = pup->endPending;
  pup->endPending = 0;

  int32_t a, b;
  float f;
  PUP_FindKeys(view, pup->time, &a, &b, &f);
  pup->currentKey = (uint8_t)a;

  const bool blending = pup->blendRemaining > 0.0f;
  const float r = blending && pup->blendTotal != 0.0f ? pup->blendRemaining / pup->blendTotal : 0.0f;
  const float rise = step / PUP_WEIGHT_RISE;
  for (int32_t i = 0; i < pup->boneCount; i++) {
    BoneState& bone = pup->bones[i];
    const MeshBone& mb = meshBones[i];
    const PanBoneKey ka = view.BoneKey(a, i), kb = view.BoneKey(b, i);
    const Vector dir = PUP_Lerp(ka.direction, kb.direction, f);
    const Vector up = PUP_Lerp(ka.up, kb.up, f);
    const Vector scale = PUP_Lerp(ka.scale, kb.scale, f);
    const float w1 = bone.weight1, w2 = bone.weight2, lf = bone.lengthFactor;
    bone.direction = PUP_Lerp(bone.direction, dir, w1);
    bone.up = PUP_Lerp(bone.up, up, w2);
    bone.scale.x += w2 * (lf * scale.x - bone.scale.x);
    bone.scale.y += w2 * (lf * scale.y - bone.scale.y);
    bone.scale.z += w2 * (lf * scale.z - bone.scale.z);
    if (blending) {
      bone.direction = PUP_Lerp(bone.direction, bone.sourceDirection, r);
      bone.up = PUP_Lerp(bone.up, bone.sourceUp, r);
    }
    // Weights only rise: one left above its limit (a jitter) is not lowered.
    if (bone.weight1 < mb.limit1) bone.weight1 = bone.weight1 + rise < mb.limit1 ? bone.weight1 + rise : mb.limit1;
    if (bone.weight2 < mb.limit2) bone.weight2 = bone.weight2 + rise < mb.limit2 ? bone.weight2 + rise : mb.limit2;
  }

  Vector root = PUP_Lerp(view.Root(a), view.Root(b), f);
  if (blending) root = PUP_Lerp(root, pup->blendSourceRoot, r);
  pup->bones[0].position = root;

  const float s = step / view.TimeScale() * pup->speed;
  if (s < PUP_MAX_TIME_STEP) pup->time += s;
  // Raised on the step before the time wraps (the step is counted even when dropped).
  if (pup->time + s >= length) {
    pup->hold = 0;
    pup->finished = 1;
  }

  PUP_RunFrameEvents();
  // An event may have taken the puppet away.
  if (OBJ_Current == obj && obj->puppet) PUP_UpdateBones(obj);
}

void PUP_RunFrameEvents() {
  Object* obj = OBJ_Current;
  Puppet* pup = PUP_Current();
  if (!pup) return;
  const int32_t animation = pup->animation;
  if (pup->eventKey == pup->currentKey) return;
  pup->eventKey = pup->currentKey;
  const char* text = PUP_AnimView(animation).EventText(pup->currentKey);
  if (!text || !PupRunEvent) return;
  PupRunEvent(text, obj);
  OBJ_Current = obj;
  if (obj->puppet && obj->puppet->animation != animation) obj->puppet->finished = 1;
}
