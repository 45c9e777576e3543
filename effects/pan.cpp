// Animation blocks: the one validation a block passes before it is used, and
// the view that resolves its stored offsets. Nothing reads a block past its
// end, and every number the playback divides by or steps through is checked
// here, so a bad block is refused instead of played.
#include "effects/pan.h"

#include <cmath>
#include <cstring>

#include "shell/lmo.h"

/*---- validation ----*/

bool PAN_Validate(const uint8_t* block, int32_t size, const char** reason) {
  const char* dummy;
  if (!reason) reason = &dummy;
  auto fail = [reason](const char* why) {
    *reason = why;
    return false;
  };
  if (!block || size < PAN_HEADER_SIZE) return fail("shorter than its header");

  const int64_t keyCount = LMO_Word(block, PAN_AT_KEY_COUNT);
  const int64_t boneCount = LMO_Word(block, PAN_AT_BONE_COUNT);
  if (keyCount < 1 || keyCount > PAN_MAX_KEYS) return fail("key count outside 1..256");
  if (boneCount < 1 || boneCount > PAN_MAX_BONES) return fail("bone count outside 1..256");
  const float timeScale = LMO_Float(block, PAN_AT_TIME_SCALE);
  // Time steps are divided by it: a tiny one would make them infinite.
  if (!std::isfinite(timeScale) || timeScale < PAN_MIN_TIME_SCALE) return fail("time scale is not a positive number");

  const int64_t keyAt = LMO_Word(block, PAN_AT_KEYS);
  if (keyAt < PAN_HEADER_SIZE || keyAt + keyCount * PAN_FRAME_SIZE > size) return fail("key frames outside the block");

  const int64_t boneBytes = boneCount * PAN_BONE_KEY_SIZE;
  float previous = 0.0f;
  for (int64_t k = 0; k < keyCount; k++) {
    const int64_t at = keyAt + k * PAN_FRAME_SIZE;
    const float time = LMO_Float(block, at + PAN_KEY_TIME);
    if (!std::isfinite(time) || time < 0.0f) return fail("key time is not a number from 0");
    if (time < previous) return fail("key times go backwards");
    previous = time;
    for (int32_t i = 0; i < 3; i++)
      if (!std::isfinite(LMO_Float(block, at + PAN_KEY_ROOT + i * 4))) return fail("root position is not a number");

    const int64_t bonesAt = LMO_Word(block, at + PAN_KEY_BONES);
    if (bonesAt < PAN_HEADER_SIZE || bonesAt + boneBytes > size) return fail("bone keys outside the block");
    for (int64_t f = 0; f < boneCount * PAN_BONE_KEY_FLOATS; f++)
      if (!std::isfinite(LMO_Float(block, bonesAt + f * 4))) return fail("bone key is not a number");

    const int64_t event = LMO_Word(block, at + PAN_KEY_EVENT);
    if (event != 0) {
      const int64_t textAt = keyAt + event;
      if (textAt < 0 || textAt >= size) return fail("event text outside the block");
      if (!std::memchr(block + textAt, 0, (size_t)(size - textAt))) return fail("event text without an end");
    }
  }
  *reason = "";
  return true;
}

/*---- the view ----*/

int32_t PanView::Word(int32_t at) const {
  if (!base || at < 0 || (int64_t)at + 4 > bytes) return 0;
  return LMO_Word(base, at);
}

float PanView::Float(int32_t at) const {
  if (!base || at < 0 || (int64_t)at + 4 > bytes) return 0.0f;
  return LMO_Float(base, at);
}

int32_t PanView::KeyAt(int32_t key) const {
  if (key < 0 || key >= KeyCount()) return 0;
  return Word(PAN_AT_KEYS) + key * PAN_FRAME_SIZE;
}

float PanView::KeyTime(int32_t key) const {
  const int32_t at = KeyAt(key);
  return at ? Float(at + PAN_KEY_TIME) : 0.0f;
}

Vector PanView::Root(int32_t key) const {
  const int32_t at = KeyAt(key);
  if (!at) return Vector{0.0f, 0.0f, 0.0f};
  return Vector{Float(at + PAN_KEY_ROOT), Float(at + PAN_KEY_ROOT + 4), Float(at + PAN_KEY_ROOT + 8)};
}

PanBoneKey PanView::BoneKey(int32_t key, int32_t bone) const {
  PanBoneKey out{};
  const int32_t at = KeyAt(key);
  if (!at || bone < 0 || bone >= BoneCount()) return out;
  // Validation put every key's bone records inside the block.
  std::memcpy(&out, base + Word(at + PAN_KEY_BONES) + (int64_t)bone * PAN_BONE_KEY_SIZE, sizeof out);
  return out;
}

const char* PanView::EventText(int32_t key) const {
  const int32_t at = KeyAt(key);
  if (!at) return nullptr;
  const int32_t event = Word(at + PAN_KEY_EVENT);
  if (event == 0) return nullptr;
  return (const char*)base + Word(PAN_AT_KEYS) + event;
}
