// Handlers of the motion, look, effect and sound commands: they move, turn,
// scale, colour and animate the current object, start walks, transform
// animations and scenes, shake or re-cut the camera, add detectors, drive
// the screen effects and streamers and play sounds. Long actions only set
// the routine's pending state, which a later WAIT(0) takes up.
#include <cmath>
#include <cstring>

#include "effects/fx.h"
#include "effects/pup.h"
#include "effects/streamer.h"
#include "render/mtl.h"
#include "script/com.h"
#include "script/scene.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "world/cam.h"
#include "world/chunk.h"
#include "world/det.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/save.h"
#include "world/transanim.h"
#include "world/walk.h"

namespace {

// Slots count from zero while the command descriptions count from one: word 1 is Word(0), float 2
// is SCR_Args.real[1].
const char* Word(int32_t n) { return SCR_Args.word[n]; }

// The first two letters of word 1, which choose a sub-command.
bool Is(char a, char b) { return Word(0)[0] == a && Word(0)[1] == b; }

// The result is preset to 0, so a word from which SCR_ReadFloat stores nothing counts as 0.
float WordFloat(const char* word) {
  float f = 0.0f;
  SCR_ReadFloat(word, &f);
  return f;
}

// Reads leading digits only: "12A" gives 12, while an empty word or "-3" gives 0. The bound is
// tested before each multiplication, so the largest step is 99999999 * 10 + 9 = 999999999, which
// still fits 32 bits.
int32_t WordDecimal(const char* word) {
  int32_t n = 0;
  for (const char* p = word; *p >= '0' && *p <= '9' && n < 100000000; p++) n = n * 10 + (*p - '0');
  return n;
}

// For handlers that write position, axes or scale directly; called after those writes. It
// dereferences the object, so the caller must have checked it for null.
void Stale(Object* obj) {
  TRANSFORM_Invalidate(obj->transform);
}

// The sum is clamped as a full integer before it is narrowed: 250 + 10 gives 255, where a plain
// byte would wrap to 4.
uint8_t ClampByte(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

/*---------------------------------------------------------------------------*/
// Camera, detectors, screen effects

void COM_CAM() {
  // One letter decides here, so any word beginning with S shakes and any beginning with U re-cuts.
  const char a = Word(0)[0];
  if (a == 'S') CAM_Shake(SCR_Args.real[0]);
  else if (a == 'U') CAM_Recut(SCR_Truncate(SCR_Args.real[0]));
  SCR_Yield();
}

void COM_DET() {
  Object* obj = OBJ_Current;
  const float f = SCR_Args.real[0];
  // The two radius commands take no object, so they come before the null test; everything after it
  // needs one.
  if (Is('R', 'A')) DET_SetRadius(f);
  else if (Is('S', 'C')) DET_ScaleRadius(f);
  if (!obj) return;
  if (Is('S', 'P')) {
    DET_Add(obj, f, DET_KIND_SPHERE, DET_OPTION_SCRIPT);
  } else if (Is('P', 'U')) {
    DET_Add(obj, f, DET_KIND_PUSH, DET_OPTION_SCRIPT);
  } else if (Is('K', 'I')) {
    DET_Remove(obj);
    // The contact bits are cleared in the template's item as well as in the object, so the change
    // stays with the template after this object is gone.
    obj->templateFlags &= ~(uint32_t)DET_CONTACTS;
    if (obj->tmpl) obj->tmpl->item.flags &= ~(uint32_t)DET_CONTACTS;
  }
}

void COM_FX() {
  const char* second = Word(1);
  const float* f = SCR_Args.real;
  if (Is('F', 'A')) {
    if (second[0] == 'D' || second[0] == 'O') FX_StartFade(1.0f, 0.0f, f[0]);
    else if (second[0] == 'I' || second[0] == 'U') FX_StartFade(0.0f, 1.0f, f[0]);
  } else if (Is('W', 'I')) {
    // Only a word starting with 0 switches the letterbox off; an empty word switches it on.
    FX_SetLetterbox(second[0] != '0');
  } else if (Is('F', 'L')) {
    const int32_t flash = FX_FindFlash(second);
    // Flash 0 is a valid index and a negative one means not found, whereas a material number of 0
    // below means none.
    if (flash >= 0) FX_Flash(flash);
  } else if (Is('S', 'T')) {
    switch (second[0]) {
      case 'A':
        // Attaching is the one streamer command that needs an object; the others set streamer
        // values without naming one.
        if (OBJ_Current) STREAMER_Attach(OBJ_Current, f[0], f[1], 0, 0);
        break;
      case 'C': STREAMER_SetColour(COLOUR_FromRGB(f[0], f[1], f[2])); break;
      case 'M': {
        // The word whose first letter chose this case is itself the name looked up, M included.
        const int32_t material = MTL_Find(second);
        if (material != 0) STREAMER_SetMaterial(material);
        break;
      }
      case 'P': STREAMER_SetSegments(SCR_Truncate(f[0])); break;
      case 'T': STREAMER_SetTaper(true); break;
      default: break;
    }
  }
}

/*---------------------------------------------------------------------------*/
// Turning, colour and scale

void COM_ORIENT() {
  Object* obj = OBJ_Current;
  Vector at{};
  if (!obj || !SCR_ReadPosition(Word(0), &at, nullptr, nullptr)) return;
  // Height is dropped before normalising, so the object turns without pitching: from the origin
  // toward (3, 4, 10) the direction becomes (0.6, 0.8, 0).
  Vector d{at.x - obj->transform.position.x, at.y - obj->transform.position.y, 0.0f};
  // A point straight above or below gives no heading: the object keeps its own.
  if (d.x == 0.0f && d.y == 0.0f) return;
  obj->transform.direction = VEC_Normalise(d);
  Stale(obj);
}

void COM_RGB() {
  Object* obj = OBJ_Current;
  ScriptRoutine* r = SCR_Current;
  if (!obj) return;
  int32_t red = SCR_Args.integer[0], green = SCR_Args.integer[1], blue = SCR_Args.integer[2];
  int32_t step = SCR_Args.integer[3];
  // One number stands for a grey: 100 alone gives 100, 100, 100. The rule looks only at green and
  // blue, so 255, 0, 0 also becomes 255, 255, 255. It applies to adding, setting, subtracting and
  // fading alike.
  if (green == 0 && blue == 0) green = blue = red;
  // Only the fade reads the step; zero and negative values become 1.
  if (step <= 0) step = 1;
  Colour& c = obj->colour;
  const char a = Word(0)[0], b = a ? Word(0)[1] : 0;
  if (a == 'A') {
    c.r = ClampByte(c.r + red);
    c.g = ClampByte(c.g + green);
    c.b = ClampByte(c.b + blue);
  } else if (a == 'S' && b == 'E') {
    // Setting keeps the low byte instead of clamping as adding and subtracting do: 300 gives 44
    // and -1 gives 255.
    c.r = (uint8_t)(red & 0xFF);
    c.g = (uint8_t)(green & 0xFF);
    c.b = (uint8_t)(blue & 0xFF);
  } else if (a == 'S' && b == 'U') {
    c.r = ClampByte(c.r - red);
    c.g = ClampByte(c.g - green);
    c.b = ClampByte(c.b - blue);
  } else if (a == 'T' && r) {
    // A byte never reaches a target outside 0..255: the fade would not end.
    r->colourTarget[0] = ClampByte(red);
    r->colourTarget[1] = ClampByte(green);
    r->colourTarget[2] = ClampByte(blue);
    r->colourStep = step;
    // The fade goes into the routine's state itself, not into pending as a walk's or an
    // animation's does, and the routine yields at once.
    r->state = SCR_STATE_COLOUR;
    SCR_Yield();
  }
}

void COM_SCALE() {
  Object* obj = OBJ_Current;
  ScriptRoutine* r = SCR_Current;
  if (!obj) return;
  const float f1 = SCR_Args.real[0], f2 = SCR_Args.real[1];
  Vector& s = obj->transform.scale;
  switch (Word(0)[0]) {
    case 'R':
      if (!obj->tmpl) return;
      // Starts from the template's size each time, so repeated resets do not compound: a size of 2
      // with float 1 at 0.5 gives 1 however often it runs.
      s = obj->tmpl->item.size;
      VEC_Scale(s, f1);
      break;
    case 'S':
      s = Vector{f1, f1, f1};
      break;
    case 'T':
      if (!r) return;
      // Target and step are both fractions of the present x scale: at scale 2, floats 1.5 and 0.1
      // give a target of 3 and a step of 0.2. The y and z scales are not consulted. Nothing has
      // moved yet, so this case returns without invalidating the transform.
      r->scaleTarget = s.x * f1;
      r->scaleStep = s.x * f2;
      r->state = SCR_STATE_SCALE;
      SCR_Yield();
      return;
    default:
      return;
  }
  Stale(obj);
}

void COM_SWAY() {
  Object* obj = OBJ_Current;
  if (!obj) return;
  const char axis = SCR_Args.character[0];
  // The axis number also picks the object's float variable that holds the phase, so a script that
  // sways about X must leave float variable 0 alone, and likewise 1 for Y and 2 for Z.
  const int32_t n = axis == 'X' ? 0 : axis == 'Y' ? 1 : axis == 'Z' ? 2 : -1;
  if (n < 0) return;
  float& phase = obj->floatVars[n];
  phase = phase + SCR_Args.real[0] * FrameTimer.scaledFrameSeconds;
  // The angle is a further turn on top of the present axes, not an absolute position. The turns
  // add up from call to call, and the object swings back once the cosine changes sign.
  const float angle = cosf(phase) * SCR_Args.real[1];
  Transform& t = obj->transform;
  if (n == 0) MAT_RotateAxesX(t.direction, t.up, angle);
  else if (n == 1) MAT_RotateAxesY(t.direction, t.up, angle);
  else MAT_RotateAxesZ(t.direction, t.up, angle);
  Stale(obj);
}

/*---------------------------------------------------------------------------*/
// Placing and turning

void COM_TRANS() {
  Object* obj = OBJ_Current;
  if (!obj) return;
  Transform& t = obj->transform;
  if (Is('R', 'E')) {
    if (obj->tmpl) {
      const LevelItem& item = obj->tmpl->item;
      t.position = item.position;
      t.direction = item.direction;
      t.up = item.up;
      t.scale = item.size;
      // A scene still bound to this template gets a tracker again through SCENE_Tracker when it
      // next advances, as long as the template has an object.
      SAVE_Tracker_Release(obj->tmpl);
    }
  } else if (Is('F', 'A')) {
    Object* player = OBJ_Player;
    if (Word(1)[0] == 'P' && player) {
      Vector d{player->transform.position.x - t.position.x, player->transform.position.y - t.position.y,
               player->transform.position.z - t.position.z};
      // Unlike ORIENT, the height difference counts here, so the object may pitch toward the
      // player. The test keeps a zero vector away from the normalising when both stand at the same
      // point.
      if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) t.direction = VEC_Normalise(d);
    }
  } else if (Is('S', 'E')) {
    Vector position{}, direction{};
    // Position and direction go through temporaries, so a word that names no source changes
    // neither. The up vector is kept in any case.
    if (SCR_ReadPosition(Word(1), &position, &direction, nullptr)) {
      t.position = position;
      t.direction = direction;
    }
  } else if (Is('R', 'O')) {
    // Word 2 is a rate per second: a value of 2 in a frame of 0.05 seconds turns by 0.1. The
    // statement has to run again each frame to keep the object turning.
    const float angle = WordFloat(Word(1)) * FrameTimer.scaledFrameSeconds;
    // The axis is the fourth letter of word 1. Testing the third first keeps the read from going
    // past the end of a two-letter word.
    switch (Word(0)[2] ? Word(0)[3] : 0) {
      case 'X': MAT_RotateAxesX(t.direction, t.up, angle); break;
      case 'Y': MAT_RotateAxesY(t.direction, t.up, angle); break;
      case 'Z': MAT_RotateAxesZ(t.direction, t.up, angle); break;
      default: break;
    }
  }
  // Reached for every word 1, even one that chose nothing. The bones are updated last, after the
  // transform has been changed and invalidated, so the puppet follows within the same statement.
  Stale(obj);
  if (obj->puppet) PUP_UpdateBones(obj);
}

void COM_TRANSANIM() {
  const float f = SCR_Args.real[0];
  const char* w = Word(0);
  Object* obj = OBJ_Current;
  if (Is('T', 'H')) {
    if (obj) TRANSANIM_Create(obj, TRANSANIM_PULSE);
  } else if (Is('S', 'W')) {
    // The fifth letter names the axis; anything but X or Y, including no letter at all, sways
    // about Z. The tests before it stop at the end of a short word.
    const char c = w[2] && w[3] ? w[4] : 0;
    if (obj) TRANSANIM_Create(obj, c == 'X' ? TRANSANIM_SWAY_X : c == 'Y' ? TRANSANIM_SWAY_Y : TRANSANIM_SWAY_Z);
  } else if (Is('C', 'I')) {
    // The seventh letter names the axis left out of the circle's plane: X circles in YZ, Y in XZ,
    // and anything else in XY.
    const char c = w[2] && w[3] && w[4] && w[5] ? w[6] : 0;
    if (obj)
      TRANSANIM_Create(obj, c == 'X' ? TRANSANIM_CIRCLE_YZ : c == 'Y' ? TRANSANIM_CIRCLE_XZ : TRANSANIM_CIRCLE_XY);
  } else if (Is('L', 'O')) {
    if (obj) TRANSANIM_Create(obj, TRANSANIM_INERT);
  } else if (Is('S', 'P')) {
    // From here on the commands only set values and pass no object, so they are not guarded by a
    // null test.
    TRANSANIM_SetSpeed(f);
  } else if (Is('T', 'O')) {
    TRANSANIM_SetPhase(f);
  } else if (Is('X', 'S')) {
    TRANSANIM_SetAmplitude1(f);
  } else if (Is('Y', 'S')) {
    TRANSANIM_SetAmplitude2(f);
  } else if (Is('S', 'C')) {
    // Sets both amplitudes to the same value, where XS and YS each set one.
    TRANSANIM_SetAmplitude1(f);
    TRANSANIM_SetAmplitude2(f);
  } else if (Is('D', 'O')) {
    TRANSANIM_SetSpare1(f);
  } else if (Is('R', 'A')) {
    TRANSANIM_SetSpare2(f);
  }
}

/*---------------------------------------------------------------------------*/
// Walks

void COM_WALK() {
  ScriptRoutine* r = SCR_Current;
  if (r) r->pending = SCR_STATE_WALK;   // whatever the statement does
  Object* obj = OBJ_Current;
  if (!obj) return;
  const char a = Word(0)[0], b = a ? Word(0)[1] : 0;
  const float* f = SCR_Args.real;
  if (a == 'A' && (b == 'N' || b == 'W')) {
    // The animation, its speed and the easing are changed on a walker that exists already; without
    // one the statement is dropped, so these must follow the statement that starts the walk.
    Walker* walker = WALK_Find();
    if (!walker) return;
    if (b == 'N') walker->walkAnimation = PUP_FindAnim(Word(1));
    else walker->animationSpeed = WordFloat(Word(1));
    return;
  }
  if (a == 'T' && b == 'Y') {
    Walker* walker = WALK_Find();
    if (!walker) return;
    const char e = Word(1)[0];
    if (e == 'C') walker->easing = WALK_EASE_LINEAR;
    else if (e == 'F') walker->easing = WALK_EASE_SINE;
    else if (e == 'S') walker->easing = WALK_EASE_COSINE;
    return;
  }
  // One letter is enough for S, J and L, while the two F modes are told apart by their second. A
  // word that matches none leaves -1 and so an existing walker untouched.
  int32_t mode = -1;
  if (a == 'S' || (a == 'T' && b == 'O')) mode = WM_STRAIGHT;
  else if (a == 'J') mode = WM_JUMP;
  else if (a == 'F' && b == 'A') mode = WM_FALL;
  else if (a == 'L') mode = WM_LATCH;
  else if (a == 'F' && b == 'O') mode = WM_FOLLOW;
  if (mode < 0) return;
  // A word that names no position source starts no walk.
  Vector target{}, along{};
  if (!SCR_ReadPosition(Word(1), &target, &along, nullptr)) return;
  Walker* walker = WALK_Find();
  // An existing walker is initialised again and reused; a new one is made only when none is found.
  // The fields are written after this, so that the initialising cannot undo them.
  if (walker) WALK_Init(walker);
  else walker = WALK_New();
  if (!walker) return;
  walker->mode = mode;
  walker->speed = f[0];
  if (mode == WM_JUMP) {
    // The target is moved along the source's direction by float 3: a target at (10, 0, 0) facing
    // (1, 0, 0) with float 3 at 2 becomes (12, 0, 0), and a negative value stops short of it. A
    // fall has no height, so there float 2 is the distance.
    walker->height = f[1];
    VEC_Scale(along, f[2]);
    VEC_Add(target, along);
  } else if (mode == WM_FALL) {
    VEC_Scale(along, f[1]);
    VEC_Add(target, along);
  } else if (mode == WM_FOLLOW) {
    walker->pathLength = f[1];
  }
  walker->target = target;
}

/*---------------------------------------------------------------------------*/
// Puppets

void COM_PUP() {
  Object* obj = OBJ_Current;
  ScriptRoutine* r = SCR_Current;
  if (!obj) return;
  const char* w = Word(0);
  const float* f = SCR_Args.real;
  Puppet* pup = obj->puppet;
  if (Is('P', 'A')) {
    // Word 1 is itself the animation's name, PA included. An unknown name returns before the
    // pending state is set, so a later wait is not tied to an animation that never started.
    const int32_t anim = PUP_FindAnim(w);
    if (anim == 0) return;
    PUP_SetAnim(anim, false);
    if (r) r->pending = SCR_STATE_ANIM;
  } else if (Is('S', 'E')) {
    PUP_SetPuppet();
  } else if (Is('S', 'H')) {
    PUP_Jitter(f[0]);
  } else if (Is('A', 'I')) {
    // The attractor is an object of its own with its own process; its owner and variables are the
    // only link back to this object, so their slots must agree with what PUP_AttractorProcess
    // reads.
    Object* attractor = OBJ_New(PUP_AttractorProcess, &OBJ_DynamicList);
    if (!attractor) return;
    attractor->owner = obj;
    // The tag is what follows the fourth letter. Without the guard, a word of three letters or
    // fewer would put w + 4 beyond its terminator.
    attractor->intVars[0] = (int32_t)PUP_Tag(w[2] && w[3] ? w + 4 : "");
    attractor->floatVars[0] = f[0];
    attractor->floatVars[1] = f[1];
    attractor->floatVars[2] = f[2];
  } else if (Is('B', 'L')) {
    PUP_BlendFromPose(f[0]);
  } else if (Is('S', 'M')) {
    PUP_LimitBlend(f[0]);
  } else if (Is('S', 'N')) {
    PUP_ResetPose();
  } else if (Is('B', 'O')) {
    if (pup) pup->hold = 1;
  } else if (Is('B', 'P')) {
    // Dropping the B leaves the name in the form the PA command uses: "BPAX" blends to "PAX". A
    // zero for float 1 or 2 is replaced by 0.5 or 1, and no pending state is set.
    const int32_t anim = PUP_FindAnim(w + 1);
    if (anim != 0) PUP_BlendToAnim(anim, f[0] != 0.0f ? f[0] : 0.5f, f[1] != 0.0f ? f[1] : 1.0f);
  } else if (Is('F', 'R')) {
    PUP_SetFrame(SCR_Truncate(f[0]));
  } else if (Is('R', 'T')) {
    const PanView view = pup ? PUP_AnimView(pup->animation) : PanView();
    // Puts the animation at a random moment of its length. The puppet pointer is reached only
    // behind these tests, so an empty PanView must report itself as not valid.
    if (view.Valid() && view.KeyCount() > 0) pup->time = MATH_RandFloat(0.0f, view.Length());
  }
}

/*---------------------------------------------------------------------------*/
// Scenes

void COM_SCENE() {
  Object* obj = OBJ_Current;
  ScriptRoutine* r = SCR_Current;
  char name[SCR_WORD_SIZE];
  // Copies a whole word slot, so the slots must be at least SCR_WORD_SIZE long. From here the name
  // no longer depends on the shared argument slots.
  memcpy(name, Word(1), sizeof name);
  const int32_t n = SCR_Truncate(SCR_Args.real[0]);
  SCR_Args.integer[0] = n;
  // A scene is found by name and owner key together. The key is the current object's template
  // unless PL or CU gives a number, which picks another level item; a number that matches no item
  // gives 0.
  int32_t ownerId = obj && obj->tmpl ? obj->tmpl->item.key : 0;
  if ((Is('P', 'L') || Is('C', 'U')) && n != 0) {
    const LevelItem* item = LVL_GetItem(n, nullptr);
    ownerId = item ? item->key : 0;
  }
  int32_t kind = -1;
  if (Is('P', 'L')) {
    kind = SCENE_KIND_PLAY;
  } else if (Is('A', 'C')) {
    // The object's own scenes end before the new one starts, which also frees places in a full
    // table. Without an object, the scene this routine was started from is the one replaced.
    if (obj) SCENE_StopForObject(obj);
    else if (PlayingScene* own = r ? SCENE_BySerial(r->scene) : nullptr) SCENE_Remove(own);
    kind = SCENE_KIND_ACTION;
  } else if (Is('C', 'U')) {
    SCENE_StopForObject(obj);
    kind = SCENE_KIND_CUT;
  } else if (Is('C', 'A')) {
    const char a = name[0], b = a ? name[1] : 0;
    // Cancelling goes by kind over the whole table, whichever object owns the scenes.
    if (a == 'A' && b == 'L') {
      SCENE_StopKind(SCENE_KIND_CUT);
      SCENE_StopKind(SCENE_KIND_PLAY);
      SCENE_StopKind(SCENE_KIND_ACTION);
    } else if (a == 'A' && b == 'C') {
      SCENE_StopKind(SCENE_KIND_ACTION);
    } else if (a == 'P' && b == 'L') {
      SCENE_StopKind(SCENE_KIND_PLAY);
    } else if (a == 'C' && b == 'U') {
      SCENE_StopKind(SCENE_KIND_CUT);
    }
  } else if (Is('S', 'M')) {
    // Works only in a routine tied to a scene, as SCENE_KeyReached does for key routines; others
    // have no serial that finds one.
    PlayingScene* ps = r ? SCENE_BySerial(r->scene) : nullptr;
    if (!ps) return;
    // F changes only this playing scene, and the value then eases back toward the track's own. T
    // writes the track in the chunk, so later starts of the same scene see the 0 too.
    if (name[0] == 'F') ps->cameraSmoothing = SCR_Args.real[0];
    else if (name[0] == 'T')
      if (SceneTrack* track = SCENE_FirstCameraTrack(ps)) track->smoothing = 0.0f;
  } else if (Is('E', 'N')) {
    SCENE_StopForObject(obj);
  } else if (Is('G', 'O')) {
    SCENE_GoToKey(WordDecimal(name));
  }
  // The pending state is set only when the scene really started; a failed start leaves it as it
  // was.
  if (kind >= 0 && SCENE_Start(kind, name, obj, ownerId) && r) r->pending = SCR_STATE_SCENE;
}

/*---------------------------------------------------------------------------*/
// Sounds

namespace {

// Plays a sample at the next-play pitch, full volume, centred; 0 for a
// name that is no sample.
int32_t PlaySample(const char* name, bool loop) {
  const int32_t id = SND_Find(name);
  return id ? SND_Play(id, loop, -1, 1.0f, 0.0f) : 0;
}

// A looped play attached to the object; a sound attached before is stopped
// rather than left looping out of reach.
void PlayAttached(Object* obj, const char* name) {
  // The name is looked up before the old sound is stopped, so an unknown name leaves the present
  // loop running.
  if (!obj || !SND_Find(name)) return;
  if (obj->attachedSound) SND_Stop(obj->attachedSound);
  obj->attachedSound = PlaySample(name, true);
}

}  // namespace

void COM_SOUND() {
  Object* obj = OBJ_Current;
  ScriptRoutine* r = SCR_Current;
  // A key routine may have no current object. The object its track moves then stands in, which is
  // none for a camera track.
  if (!obj && r && r->scene)
    if (const PlayingScene* ps = SCENE_BySerial(r->scene)) obj = SCENE_TrackObject(*ps, r->track);
  const char* w = Word(0);
  const char* second = Word(1);
  const size_t length = strlen(w);
  if (Is('P', 'L')) {
    // The fifth letter L asks for an attached loop; without an object the sample plays once
    // instead. For AT it is the seventh letter, and without an object nothing plays.
    if (length > 4 && w[4] == 'L' && obj) PlayAttached(obj, second);
    else PlaySample(second, false);
  } else if (Is('A', 'T')) {
    if (length > 6 && w[6] == 'L') PlayAttached(obj, second);
    else if (obj) PlaySample(second, false);
  } else if (Is('F', 'A')) {
    if (!obj || !obj->attachedSound || length <= 4) return;
    const float seconds = WordFloat(second);
    if (w[4] == 'O') {
      SND_Fade(0.0f, seconds, obj->attachedSound);
    } else if (w[4] == 'U') {
      // The rise starts from level 0, set just before, while the O fade falls from whatever level
      // the sound has.
      SND_SetLevel(0.0f, obj->attachedSound);
      SND_Fade(1.0f, seconds, obj->attachedSound);
    }
  } else if (Is('S', 'E')) {
    if (obj && obj->attachedSound && length > 4 && w[3] == 'F' && w[4] == 'A')
      SND_SetChannelValue(WordFloat(second), obj->attachedSound);
  } else if (Is('S', 'N')) {
    // Word 1 is itself the sample's name, SN included.
    const int32_t handle = PlaySample(w, false);
    // The handle must be tested: a sample that failed to play gives 0, and 0 is what the VO
    // command passes, so the volume would go there instead.
    if (handle && second[0]) SND_SetVolume(WordFloat(second), handle);
  } else if (Is('V', 'O')) {
    SND_SetVolume(WordFloat(second), 0);
  }
}

void COM_SND() { COM_SOUND(); }
