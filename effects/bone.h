// The bone side of puppets: the per-bone state the playback animates, the
// constraints that place child bones from their parents, the bones' world
// values, the skin matrices and the skinning of a puppet's private mesh
// copy, and the bone queries of attachments, script positions and the
// attractor process.
#pragma once
#include <cstdint>

#include "effects/pan.h"
#include "render/bfm.h"
#include "render/vec.h"

struct Object;

constexpr int32_t PUP_MAX_BONES = PAN_MAX_BONES;    // a mesh with more gets no puppet
constexpr float   PUP_NEAREST_BONE_RANGE = 1000.0f;

// One a mesh bone. The mesh bone is kept by its number and reached through
// the object's present mesh: a pointer would dangle once the object's
// private mesh copy is replaced by another with the same bone count.
struct BoneState {
  int32_t meshBone;        // index into the object's mesh bones
  Vector  position;        // model space; bone 0's is the animated root
  Vector  direction;       // forward axis
  Vector  up;
  Vector  scale;
  float   lengthFactor;    // multiplies the mesh bone's length and the keyed scale
  float   weight1;         // how far the bone follows the animated direction per step
  float   weight2;         // how far it follows the animated up and scale
  Vector  worldPosition;   // PUP_UpdateBones
  Vector  worldDirection;
  Vector  worldUp;
  Vector  sourceDirection; // the blend source
  Vector  sourceUp;
};

/*---- bones of an object ----*/

// The object's mesh bones when it has a puppet made for its present mesh
// (same bone count); none otherwise.
MeshBone* PUP_GetMeshBones(Object* obj);
// Applies the constraints and recomputes every bone's world values; obj
// none is the current object. Nothing without mesh row or puppet.
void      PUP_UpdateBones(Object* obj);
// The constraints of every bone below that parent, depth first.
void      PUP_ApplyConstraints(int32_t parent, Object* obj);
// position + direction x (length x scale z x length factor).
void      PUP_BoneEndPoint(const BoneState& bone, const MeshBone& meshBone, Vector& out);
// From bind space to the bone's present local pose. Rewrites the mesh
// bone's bind up and the state's up to their orthonormal forms.
void      PUP_SkinMatrix(Matrix& out, MeshBone& meshBone, BoneState& bone);
// Skins the current object's mesh copy and marks it dirty.
void      PUP_Skin();
// Render type 2: skins, then draws the row unless the object is hidden.
void      PUP_RenderSelf();

/*---- bone queries ----*/

// Four characters as one value (a shorter text is padded with zeros); 0 is
// "no tag" for the calls below.
uint32_t   PUP_Tag(const char* text);
// The bone's world matrix (S x R x T); with inverse the world-to-bone
// matrix (a zero scale component gives 0 there rather than infinity).
void       PUP_BoneMatrix(Matrix& out, BoneState& bone, bool inverse);
// Advances *iterator to the next bone (the first when none) whose mesh bone
// has the tag (any for 0): true; at the end false with *iterator unchanged.
// False for an object without puppet or an iterator of another puppet.
bool       PUP_NextBone(uint32_t tag, BoneState** iterator, Object* obj);
void       PUP_SetBoneLength(uint32_t tag, float factor, Object* obj);   // obj none: current
// The bone whose world position lies nearest the other object's position,
// only nearer than 1000; none without puppet.
BoneState* PUP_NearestBone(Object* obj, Object* other);
// Turns the bone toward a world point by strength and raises its weights
// to their limits. Nothing for a bone that is not the owner's.
void       PUP_PullBone(BoneState* bone, const Vector& point, float strength, Object* owner);
// Three draws ((rand AND 4095) - 2048) / 2048 for x, y, z, then the length.
void       PUP_RandomVector(Vector& out, float length);
// The process of a PUP AI object: owner, integer variable 1 a bone tag,
// float variables 1..3 start strength, end strength and seconds.
void       PUP_AttractorProcess();

// By bone number, for attachments, detectors and script positions; every
// call checks the object, its puppet and the number.
int32_t    PUP_BoneCount(Object* obj);                  // 0 without puppet
BoneState* PUP_GetBone(Object* obj, int32_t bone);      // none outside 0..count-1
MeshBone*  PUP_GetMeshBone(Object* obj, int32_t bone);
int32_t    PUP_BoneIndex(Object* obj, const BoneState* bone);   // -1 when not one of its bones
int32_t    PUP_NearestBoneIndex(Object* obj, Object* other);    // -1 for none
// World matrix of bone n of the object (world-to-bone with inverse); false,
// out the identity, when there is no such bone.
bool       PUP_BoneWorldMatrix(Matrix& out, Object* obj, int32_t bone, bool inverse);
// The skin matrix of bone n of the object's puppet (used by MESH_GetVertex);
// false when there is no such bone.
bool       PUP_SkinMatrixOf(Matrix& out, Object* obj, int32_t bone);
