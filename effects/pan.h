// Animation blocks (PAN items): the stored layout and a view over a block in
// place. The block keeps its 32-bit offsets; the view resolves them on
// access. PAN_Validate checks every offset, count, time and text against the
// block's size once, when the block is registered; a view is only made over
// a block that passed, and nothing writes into a block.
#pragma once
#include <cstdint>

#include "render/vec.h"

constexpr int32_t PAN_HEADER_SIZE = 20;
constexpr int32_t PAN_FRAME_SIZE = 24;
constexpr int32_t PAN_BONE_KEY_FLOATS = 9;            // direction, up, scale
constexpr int32_t PAN_BONE_KEY_SIZE = PAN_BONE_KEY_FLOATS * 4;
constexpr int32_t PAN_MAX_KEYS = 256;                 // key indices are kept in bytes
constexpr int32_t PAN_MAX_BONES = 256;                // as many as a puppet may have
constexpr float   PAN_MIN_TIME_SCALE = 1e-6f;

// Header fields (byte offsets from the block's start).
enum : int32_t {
  PAN_AT_KEYS = 4,          // offset of the key-frame array
  PAN_AT_KEY_COUNT = 8,
  PAN_AT_BONE_COUNT = 12,
  PAN_AT_TIME_SCALE = 16,   // animation time advances by frame seconds / time scale
};

// Key-frame fields (byte offsets from the key frame's start).
enum : int32_t {
  PAN_KEY_TIME = 0,
  PAN_KEY_ROOT = 4,         // bone 0's local position
  PAN_KEY_BONES = 16,       // offset of the bone keys from the block's start
  PAN_KEY_EVENT = 20,       // offset of the event text from the key-frame array, 0 for none
};

// One bone's keyed values.
struct PanBoneKey {
  Vector direction;
  Vector up;
  Vector scale;
};

// The checks, in the order they are made; false with a short reason.
bool PAN_Validate(const uint8_t* block, int32_t size, const char** reason);

// A view over a validated block; key and bone indices outside the block's
// counts give zeros and none.
class PanView {
public:
  PanView() = default;
  PanView(const uint8_t* block, int32_t size) : base(block), bytes(size) {}

  bool    Valid() const { return base != nullptr; }
  int32_t KeyCount() const { return Word(PAN_AT_KEY_COUNT); }
  int32_t BoneCount() const { return Word(PAN_AT_BONE_COUNT); }
  float   TimeScale() const { return Float(PAN_AT_TIME_SCALE); }
  float   Length() const { return KeyTime(KeyCount() - 1); }   // the last key's time

  float       KeyTime(int32_t key) const;
  Vector      Root(int32_t key) const;
  PanBoneKey  BoneKey(int32_t key, int32_t bone) const;
  const char* EventText(int32_t key) const;   // none when the key has no event

private:
  int32_t Word(int32_t at) const;
  float   Float(int32_t at) const;
  int32_t KeyAt(int32_t key) const;   // the key frame's offset, 0 outside the count
  const uint8_t* base = nullptr;
  int32_t        bytes = 0;
};
static_assert(sizeof(PanBoneKey) == PAN_BONE_KEY_SIZE, "bone keys are 9 floats");
