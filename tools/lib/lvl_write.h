// Level chunks (LVL) from a chunk in memory or from a readable description.
// The layout is the game's (world/chunk.h): the header with our magic,
// version and index size, the item index, every array on a 4-byte boundary
// and apart from the others, then the texts with CR LF line ends.
//
// Description, one command a line; outside text blocks a line starting with
// '#' is a comment, numbers are read without the locale:
//   level                       the level text follows, up to a line "end"
//   index N                     the item index covers at least ids 0..N-1
//   template NAME...            an object template (the name may hold blanks)
//   camera NAME                 a camera item (NULL, FIXED, SCENE, GAME)
//   marker NAME                 a kind-1 item
//   link NAME                   a kind-4 item
//   record NAME                 a 152-byte record (not in the index)
//   path NAME                   a path item; its points follow as
//     point X Y Z
//   scene NAME                  a scene; then
//     owner ID                  the owner id (0: a level scene)
//     track TARGET SMOOTHING    a track of the scene, moving item TARGET
//     key T PX PY PZ DX DY DZ UX UY UZ   a key of the last track
// Lines for the last item (or, for text, the last key):
//   id N  area N  key N  flags WORD...  position X Y Z  direction X Y Z
//   up X Y Z  size X Y Z  colour R G B A  mesh CID
//   text LINE                   a one-line script text
//   text                        a script text of the following lines, up to "end"
// flags takes numbers (0x81) and the words wall, solid, floor, ceiling.
// Items without an id take the lowest free ids in the order written;
// templates are in area 1 unless told otherwise.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum LvlwKind : int32_t {
  LVLW_TEMPLATE = 0, LVLW_MARKER = 1, LVLW_PATH = 2, LVLW_CAMERA = 3, LVLW_LINK = 4, LVLW_RECORD = 5,
};

struct LvlwItem {
  LvlwKind    kind = LVLW_TEMPLATE;
  std::string name;
  int32_t     id = -1;          // -1: given when built
  int32_t     area = 1;
  uint32_t    flags = 0;
  int32_t     key = 0;
  float       position[3] = {0, 0, 0};
  float       direction[3] = {0, 1, 0};
  float       up[3] = {0, 0, 1};
  float       size[3] = {1, 1, 1};
  bool        hasText = false;
  std::string text;             // lines joined with "\n"; written with CR LF
  uint8_t     colour[4] = {128, 128, 128, 128};   // R G B A (templates)
  std::string mesh;                               // templates
  std::vector<std::array<float, 3>> points;       // paths
};

struct LvlwKey {
  float       time = 0;
  float       position[3] = {0, 0, 0};
  float       direction[3] = {0, 1, 0};
  float       up[3] = {0, 0, 1};
  bool        hasText = false;
  std::string text;
};

struct LvlwTrack {
  int32_t              target = 0;
  float                smoothing = 0;
  std::vector<LvlwKey> keys;
};

struct LvlwScene {
  int32_t                owner = 0;
  std::string            name;
  std::vector<LvlwTrack> tracks;
};

struct LvlwChunk {
  bool                   hasLevelText = false;
  std::string            levelText;
  int32_t                indexSize = 0;   // at least this many index entries
  std::vector<LvlwItem>  items;           // in the order written; each kind keeps its order
  std::vector<LvlwScene> scenes;
};

// The chunk's bytes; false and a reason for a chunk the game would refuse
// before validation (a name or mesh over 31 characters, an area outside
// -1..31, a duplicate id, a text holding a NUL, an index too large).
bool LVLW_Build(const LvlwChunk& chunk, std::vector<uint8_t>* out, std::string* error);
// A description into a chunk; false with a message naming the line.
bool LVLW_Parse(std::string_view description, LvlwChunk* chunk, std::string* error);
