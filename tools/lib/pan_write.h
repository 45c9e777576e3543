// Animation blocks (PAN) from keyed poses in memory or from a short text
// description of how the bones of a boned mesh turn over time. The layout
// is the game's (effects/pan.h).
//
// Description, one command a line, '#' starts a comment (except in event
// texts), numbers without the locale, angles in degrees:
//   mesh PATH                    first: the boned mesh description the animation is made for
//   timescale S                  animation time runs at frame seconds / S (default 1)
//   key T                        a key at T seconds (times never fall; the last is the length); it
//                                starts as the key before it, the first as the rest pose
//   rest                         this key back to the rest pose
//   turn BONE AXIS DEG [AXIS DEG ...]
//                                the bone's turn from its rest pose about its own axes (x right,
//                                y forward, z up), one after the other; the bones below it follow
//   axes BONE DX DY DZ UX UY UZ  the bone's direction and up outright, in the model's space; the
//                                bones below it follow its turn
//   scale BONE SX SY SZ          the bone's scale (default 1 1 1)
//   move X Y Z                   bone 0 stands this far from its rest position
//   event TEXT                   script text run when the playback reaches the key; \n starts a new
//                                line, \\ is a backslash; several event lines are joined by new lines
// BONE is a bone number or a tag (every bone with that tag). In a key the
// first turn or axes of a bone replaces what it had from the key before;
// more turns of it in the same key add on.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/bfm_write.h"

struct PanwKey {
  float                              time = 0;
  float                              root[3] = {0, 0, 0};   // bone 0's position
  std::vector<std::array<float, 9>>  bones;                 // direction, up, scale of every bone
  std::string                        event;                 // empty: none
};

struct PanwAnim {
  float                timeScale = 1;
  int32_t              boneCount = 0;
  std::vector<PanwKey> keys;
};

// The block's bytes; false and a reason for an animation the game would refuse.
bool PANW_Build(const PanwAnim& anim, std::vector<uint8_t>* out, std::string* error);

// Reads the mesh a description names: false with a message.
using PanwMeshLoader = std::function<bool(const std::string& path, BfmwMesh* mesh, std::string* error)>;
// A description into keyed poses for the mesh it names; false with a
// message naming the line.
bool PANW_Parse(std::string_view description, const PanwMeshLoader& loadMesh, PanwAnim* anim, std::string* error);
