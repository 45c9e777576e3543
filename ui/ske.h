// Sprite skeletons: two-dimensional figures of textured rectangles (bones)
// in a hierarchy, posed by keyframe animations, for the figures of pages.
// The skeleton and animation tables are filled by our own text format
// (SKE_LoadText); a page figure holds one instance, which the page run time
// places, updates and draws every frame through a deferred sprite queue.
//
// Skeleton space: x and y in fractions of the screen height (y down), so
// that turned bones keep their shape; the placement maps it onto the screen.
#pragma once
#include <cstdint>

#include "render/quad.h"
#include "render/vec.h"

constexpr int32_t SKE_MAX_SKELETONS = 250;      // rows 1..249; 0 is none
constexpr int32_t SKE_MAX_ANIMATIONS = 250;
constexpr int32_t SKE_MAX_BONES = 50;           // a loader drops bones beyond
constexpr int32_t SKE_MAX_SEGMENT_BONES = 20;
constexpr int32_t SKE_MAX_ADJUSTS = 20;
constexpr int32_t SKE_MAX_SPRITES = 20000;      // further sprites are dropped
constexpr int32_t SKE_MAX_DEPTH = 5;            // sub-skeletons entered at once
constexpr int32_t SKE_NAME_SIZE = 32;
constexpr int32_t SKE_EVENT_SIZE = 512;
constexpr int32_t SKE_STOPPED = 1000;           // finished-loop count of an ended one-shot animation
constexpr float SKE_DEFAULT_BLEND = 0.25f;      // seconds, when an animation names none
constexpr const char* SKE_CONTENT_ID = "TXT_SKELETONS";   // the archive's skeletons, read at start-up

// Adjustment types.
enum : int32_t {
  SKE_ADJ_FINISHED = 0, SKE_ADJ_CELL_STEP = 1, SKE_ADJ_CELL = 2, SKE_ADJ_FLIP = 3, SKE_ADJ_AIM_BACK = 4,
  SKE_ADJ_AIM = 5, SKE_ADJ_ANIMATION = 6, SKE_ADJ_CALLBACK = 7,
};
// Loop modes of a bone's own animation.
enum : int32_t { SKE_LOOP = 0, SKE_ONCE = 1, SKE_FREEZE = 2 };
// Flip bits of cells and keys.
enum : int32_t { SKE_FLIP_ACROSS = 1, SKE_FLIP_DOWN = 2, SKE_FLIP_TRANSPOSE = 4 };

struct SkeletonBone {
  int32_t id;                       // above 0, unique in its skeleton
  char    name[SKE_NAME_SIZE];
  char    textureName[SKE_NAME_SIZE];
  int32_t texture;                  // resolved from the name when first needed; 0 not yet
  int32_t blend;
  float   cellLeft, cellTop, cellWidth, cellHeight;   // texture coordinates
  int32_t flip;
  char    subSkeleton[SKE_NAME_SIZE];   // attached skeleton, empty none
  char    subAnimation[SKE_NAME_SIZE];
  uint8_t subMirror;
  float   subPhase, subSpeed;       // fraction of the sub-animation's duration; its speed
  float   red, green, blue, alpha;  // colour factors, 0.5 neutral for red, green and blue
  int32_t segmentCount;             // 0: one quad; else a strip over the bones listed
  int32_t segmentBones[SKE_MAX_SEGMENT_BONES];
  uint8_t hidden;
  int32_t parent;                   // 0 for a root
  float   baseX, baseY;             // a child's: a point of the parent's rectangle, fractions across and down
  float   pivotX, pivotY;           // the rectangle's offset from the bone's origin
  float   halfWidth, halfHeight;
  float   baseAngle;                // radians
  uint8_t noRotation;               // keeps its base angle instead of adding its parent's
  float   x, y, angle, scale;       // the pose
};

struct Skeleton {
  char          name[SKE_NAME_SIZE];   // "SKE_..."
  char          events[SKE_EVENT_SIZE];
  int32_t       boneCount;
  SkeletonBone* bones;
};

struct KeyBone {
  int32_t bone;
  int8_t  order;                    // draw-order change
  int8_t  cellStep;
  uint8_t flip;
};

struct Keyframe {
  char     events[SKE_EVENT_SIZE];
  float    time;                    // 0..1 of the duration
  int32_t  ease;                    // 0..3
  int32_t  boneCount;
  KeyBone* bones;
};

struct TrackNode {
  float   x, y, angle, scale;
  int32_t key;                      // index of its keyframe
};

struct BoneTrack {
  int32_t    bone;
  int32_t    nodeCount;             // in key order
  TrackNode* nodes;
};

struct SkeletonAnimation {
  char       name[SKE_NAME_SIZE];   // "ANI_..."
  char       events[SKE_EVENT_SIZE];   // may hold "#BLEND(seconds)"
  float      duration;              // seconds, above 0
  uint8_t    loop;
  int32_t    keyCount;
  Keyframe*  keys;                  // in time order
  int32_t    trackCount;
  BoneTrack* tracks;
};

struct SkeletonInstance;
struct BoneAdjustment;
// Draws a bone in place of its quad: the world quad holds the bone's
// corners; SKE_QueueSprite (bone-less) queues what it draws.
using SkeBoneCallback = void (*)(const SkeletonBone* bone, SkeletonInstance* instance);
// Event lines that no built-in command takes; the instance is SKE_EventInstance.
using SkeEventCallback = void (*)(const char* word);

struct BoneAdjustment {
  int32_t         bone;
  int32_t         type;             // SKE_ADJ_*
  SkeBoneCallback callback;         // type 7
  int32_t         stamp;            // creation order
  // Cell step a; cell (a, b); flip bits a; aim target (a, b); animation a at time b.
  float           a, b;
  int32_t         previousAnimation;
  float           previousTime;
  // A type 6 blend's length and progress; an aim's turn rate and largest step.
  float           blendLength, blendProgress;
  int32_t         loopMode;
};

struct SkeletonInstance {
  int32_t        skeleton;          // row, 0 none
  int32_t        animation;
  float          time;              // 0..1
  float          speed;
  int32_t        loops;             // finished loops; SKE_STOPPED at the end of a one-shot
  int32_t        keyframe;          // current key, -1 none
  float          blendElapsed, blendLength;   // seconds; 0 no blend
  float          from[SKE_MAX_BONES][4];      // x, y, angle, scale of each bone when the blend began
  BoneAdjustment adjusts[SKE_MAX_ADJUSTS];
  int32_t        adjustCount;
};

// Where a skeleton is drawn: the screen position in skeleton units (x of
// the screen is height x aspect), angle, mirrors, scale and colour.
struct SkePlacementRec {
  Vector  position;
  float   angle;
  uint8_t mirrorAcross, mirrorDown;
  Vector  scale;
  float   colour[4];                // 0.5 neutral; back to (0.5, 0.5, 0.5, 1) at each frame's end
  Matrix  sprite;                   // skeleton space to the screen
  Matrix  rotation;                 // the same before scale and translation
  Matrix  spriteTransposed, rotationTransposed;
};

struct SkeSprite {
  const SkeletonBone* bone;         // none for a callback's sprite
  int32_t             texture;
  int32_t             blend;
  PNCT_Vect           corners[4];
};

extern Skeleton SkeletonTable[SKE_MAX_SKELETONS];
extern SkeletonAnimation SkeletonAnimations[SKE_MAX_ANIMATIONS];
extern int32_t SkeletonCount;       // rows used, row 0 included (1 when empty)
extern int32_t SkeletonAnimationCount;
extern SkePlacementRec SkePlacement;
extern int32_t SKE_CurrentSkeleton;
extern SkeletonBone* SKE_CurrentBone;
extern SkeletonInstance* SKE_EventInstance;   // published for the event callback
extern int32_t SkeSpriteCount;
extern SkeSprite SkeSprites[SKE_MAX_SPRITES];
extern int32_t SkeDepth;            // sub-skeletons entered

/*---- tables ----*/

// Reads skeletons and animations of our text format into the tables (see
// ske.cpp); gives how many records were added. A broken record is logged
// and left out; the rest still load.
int32_t SKE_LoadText(const char* text, int32_t size);
int32_t SKE_LoadCID(const char* cid);   // the same from an archive item; 0 when absent
void SKE_Clear();                       // every record freed, tables empty
void SKE_ResetInstance(SkeletonInstance* instance);   // no skeleton, speed 1

int32_t SKE_FindSkeleton(const char* name);   // exact; 0 none
int32_t SKE_FindAnimation(const char* name);
SkeletonBone* SKE_FindBone(int32_t skeleton, int32_t id);
const KeyBone* SKE_FindKeyBone(const Keyframe* key, int32_t id);
int32_t SKE_FindKeyAt(int32_t animation, float t);      // key index, -1 none
int32_t SKE_NearestKey(int32_t animation, float t);     // key index, -1 none
void SKE_InterpolateTrack(int32_t bone, int32_t animation, float t, float* x, float* y, float* angle, float* scale);

/*---- placement ----*/

void SKE_SetPosition(const Vector& point);   // angle 0, no mirror, scale 1 too
void SKE_SetAngle(float angle);
void SKE_SetFlipX(bool on);
void SKE_SetFlipY(bool on);
void SKE_SetScale(float s);
void SKE_SetScale2D(float sx, float sy);
void SKE_SetColour(float r, float g, float b, float a);
void SKE_BuildMatrix();
void SKE_TransposeMatrix(Matrix& m);
void SKE_ApplyBoneTransform(const SkeletonBone* bone);   // the bone's rectangle into the world quad
void SKE_TransformQuad();                                // the world quad through the sprite matrix

/*---- posing and blending ----*/

void SKE_Pose(int32_t skeleton, int32_t animation, float t, int32_t keyframe, SkeletonInstance* instance);
void SKE_PoseBone(SkeletonBone* bone, int32_t animation, float t);
void SKE_PoseChildren(SkeletonBone* bone, int32_t skeleton, int32_t animation, float t, SkeletonInstance* instance);
void SKE_Blend(SkeletonInstance* instance);

/*---- adjustments ----*/

BoneAdjustment* SKE_GetAdjust(SkeletonInstance* instance, int32_t bone, int32_t type);   // none when 20 exist
void SKE_CompactAdjusts(SkeletonInstance* instance);
void SKE_SetAdjust(SkeletonInstance* instance, int32_t bone, int32_t animation, int32_t loopMode, float blend,
                   bool force);
// Distinct ids of the bones of that name (any case) into ids (capacity cap),
// through attached skeletons while depth < 5; gives the count.
int32_t SKE_CollectBones(const char* name, int32_t skeleton, int32_t depth, bool onlyWithSub, int32_t* ids,
                         int32_t cap, int32_t count);
void SKE_EndFrame(SkeletonInstance* instance);

/*---- events, drawing and the frame ----*/

bool SKE_SetSkeleton(SkeletonInstance* instance, const char* name, const char* animation, float startTime);
bool SKE_PlayAnim(SkeletonInstance* instance, const char* name, float blend, bool force);
void SKE_PlayAdjust(SkeletonInstance* instance, const char* boneName, int32_t animation, int32_t loopMode,
                    float blend, bool force);
void SKE_RunEvents(const char* text, SkeletonInstance* instance);
void SKE_FireEvents(int32_t animation, float from, float to, SkeletonInstance* instance);
void SKE_SetEventCallback(SkeEventCallback callback);
int32_t SKE_PushSkeleton(const SkeletonBone* bone);   // the entered skeleton, 0 refused
void SKE_PopSkeleton();
void SKE_QueueSprite(bool boneless, int32_t texture, int32_t blend);
void SKE_FlushSprites();
void SKE_Draw(int32_t skeleton, int32_t animation, float time, int32_t keyframe, SkeletonInstance* instance);
void SKE_Update(SkeletonInstance* instance, bool advance);
void SKE_UpdateAndDraw(SkeletonInstance* instance, bool update, bool endFrame);
