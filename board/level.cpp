// Level files and the level grid. The reader parses into a scratch record and
// takes it only when the whole file is sound, so a damaged file never leaves
// a half-read board map behind; the writer gives the layout the reader takes.
#include "board/level.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board/start.h"
#include "platform/os.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/utf.h"

BgLayer BgLayers[2];
int32_t BgMergeMode;

int32_t  LevelGrid[BOARD_CELLS];
char16_t LevelName[LEVEL_NAME_MAX] = u"MY LEVEL";
char16_t LevelFolder[SYS_PATH_MAX];
float    LevelOrbitAngle = 0.15f;
float    LevelOrbitDistance = 2.5f;

static constexpr float   LEVEL_DEFAULT_ANGLE = 0.15f;
static constexpr float   LEVEL_DEFAULT_DISTANCE = 2.5f;
static constexpr int32_t LEVEL_KIND_PUZZLE = 2;
static constexpr int32_t LEVEL_KIND_ARCADE = 3;
static constexpr int32_t LEVEL_MIN_TIME = 10;
static constexpr int32_t LEVEL_MIN_BEST = 5;
static constexpr const char* LEVEL_ILLEGAL_TAG = "Illegal Tag : BO01";

static LevelHooks level_hooks;
static char       level_refusal[160];

/*---- background layers ----*/

void LEVEL_BgDefaults(BgLayer* layer) {
  float frame[3] = {layer->frameColour[0], layer->frameColour[1], layer->frameColour[2]};
  *layer = BgLayer{};
  strcpy(layer->texture, "BG00");
  layer->xScale = 2.0f;
  layer->yScale = 2.0f;
  layer->animSpeed = 1.0f;
  layer->animScale = 1.0f;
  layer->fogFar = 600.0f;
  layer->fogNear = -100.0f;
  for (int i = 0; i < 3; i++) {
    layer->colour1[i] = 0.5f;
    layer->colour2[i] = 0.5f;
    layer->frameColour[i] = frame[i];
  }
  layer->colourSpeed = 1.5f;
  layer->parallax = 1.0f;
}

void LEVEL_BgReset() {
  LEVEL_BgDefaults(&BgLayers[0]);
  LEVEL_BgDefaults(&BgLayers[1]);
  BgMergeMode = 0;
}

/*---- hooks ----*/

void LEVEL_SetHooks(const LevelHooks* hooks) { level_hooks = hooks ? *hooks : LevelHooks{}; }

static void LEVEL_MeasureBoard() {
  if (level_hooks.measureBoard) level_hooks.measureBoard();
}

static void LEVEL_SetOrbit(float angle, float distance) {
  LevelOrbitAngle = angle;
  LevelOrbitDistance = distance;
  if (level_hooks.setOrbit) level_hooks.setOrbit(angle, distance);
}

/*---- the default level ----*/

static void LEVEL_OpenCeilings(BoardMap* map) {
  for (float& ceiling : map->ceilings) ceiling = BOARD_OPEN_CEILING;
}

static void LEVEL_SetMeasuredSize(int32_t width, int32_t height) {
  BOARD_Size.width = width;
  BOARD_Size.height = height;
  BOARD_Size.layers = BOARD_LAYERS;
  BOARD_Size.cells = width * height * BOARD_LAYERS;
}

void LEVEL_New() {
  BOARD_Map = BoardMap{};
  BOARD_Map.width = BOARD_MAX_SIDE;
  BOARD_Map.height = BOARD_MAX_SIDE;
  BOARD_Map.layers = BOARD_LAYERS;
  LEVEL_OpenCeilings(&BOARD_Map);
  for (int32_t y = 0; y < 3; y++)
    for (int32_t x = 0; x < 3; x++) BOARD_Map.shape[x + y * BOARD_MAX_SIDE] = 1;
  LEVEL_SetMeasuredSize(BOARD_MAX_SIDE, BOARD_MAX_SIDE);
  LEVEL_SetOrbit(LEVEL_DEFAULT_ANGLE, LEVEL_DEFAULT_DISTANCE);
  LEVEL_MeasureBoard();
}

/*---- reading ----*/

// Everything a file sets, taken into the live state only when the file is sound.
struct LevelScratch {
  int32_t  kind;
  BgLayer  bg[2];
  int32_t  mergeMode;
  int32_t  edited;          // layer the background tags go to
  float    angle, distance;
  bool     dimSeen;
  BoardMap map;
  int32_t  moveLimit, timeLimit, bestTime;
  int32_t  stackHeight;
  int32_t  grid[BOARD_CELLS];
};

struct LevelReader {
  const char* at;
  const char* end;
  LevelScratch* s;
  LevelSource source;
  const char* what;
  bool refused;
};

// A NUL separates too: no stored word may hold one.
static bool LEVEL_IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0;
}

static void LEVEL_SkipBlanks(LevelReader* r) {
  while (r->at < r->end && LEVEL_IsBlank(*r->at)) r->at++;
}

// The next run of non-blank characters, of any length; empty at the end.
static std::string_view LEVEL_Token(LevelReader* r) {
  LEVEL_SkipBlanks(r);
  const char* start = r->at;
  while (r->at < r->end && !LEVEL_IsBlank(*r->at)) r->at++;
  return std::string_view(start, (size_t)(r->at - start));
}

static void LEVEL_SkipLine(LevelReader* r) {
  while (r->at < r->end && *r->at != '\n' && *r->at != '\r') r->at++;
}

static bool LEVEL_Refuse(LevelReader* r, const char* format, std::string_view detail = {}) {
  if (!r->refused) {
    char shown[LEVEL_TOKEN_MAX + 1];
    size_t n = detail.size() < LEVEL_TOKEN_MAX ? detail.size() : LEVEL_TOKEN_MAX;
    if (n > 0) memcpy(shown, detail.data(), n);
    // The text comes from the file: keep only printable ASCII in the log.
    for (size_t i = 0; i < n; i++) {
      if (shown[i] < 0x20 || shown[i] > 0x7E) shown[i] = '?';
    }
    shown[n] = 0;
    snprintf(level_refusal, sizeof level_refusal, format, shown);
    r->refused = true;
  }
  return false;
}

// The text at the cursor, for a refusal that names where it stopped.
static std::string_view LEVEL_Here(const LevelReader* r) {
  size_t left = (size_t)(r->end - r->at);
  return std::string_view(r->at, left < 12 ? left : 12);
}

static bool LEVEL_NoNumber(LevelReader* r) {
  return LEVEL_Refuse(r, "a number is expected at \"%s\"", LEVEL_Here(r));
}

// scanf's %d: a sign and digits straight from the cursor (which may sit
// inside a token); values beyond an int saturate, so they land off the board.
// False, with the cursor where it was, when no number stands there.
static bool LEVEL_TryInt(LevelReader* r, int32_t* out) {
  LEVEL_SkipBlanks(r);
  const char* p = r->at;
  if (p < r->end && *p == '+') p++;
  if (p < r->end && *p == '-' && r->at[0] == '+') return false;
  int64_t value = 0;
  auto [next, ec] = std::from_chars(p, r->end, value);
  if (ec == std::errc::invalid_argument || next == p) return false;
  if (ec == std::errc::result_out_of_range) {
    value = (p < r->end && *p == '-') ? INT32_MIN : INT32_MAX;
  }
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  *out = (int32_t)value;
  r->at = next;
  return true;
}

static bool LEVEL_Int(LevelReader* r, int32_t* out) { return LEVEL_TryInt(r, out) || LEVEL_NoNumber(r); }

// The number of MOV, TIM and BES. In the game's own files a word in its
// place leaves the value as it was and is read as the next tag, so it is
// reported as an illegal tag and the reading goes on; a player's file with
// one is refused like any other.
static bool LEVEL_LimitArg(LevelReader* r, int32_t* out) {
  if (r->source != LevelSource::Game) return LEVEL_Int(r, out);
  LEVEL_TryInt(r, out);
  return true;
}

// scanf's %f: stops at the first character that cannot continue the number,
// so "2.500000DIM" gives 2.5 and leaves "DIM" as the next token.
static bool LEVEL_Float(LevelReader* r, float* out) {
  LEVEL_SkipBlanks(r);
  const char* p = r->at;
  if (p < r->end && *p == '+') p++;
  if (p < r->end && *p == '-' && r->at[0] == '+') return LEVEL_NoNumber(r);
  float value = 0.0f;
  auto [next, ec] = std::from_chars(p, r->end, value, std::chars_format::general);
  if (ec != std::errc() || next == p || !std::isfinite(value)) return LEVEL_NoNumber(r);
  *out = value;
  r->at = next;
  return true;
}

static bool LEVEL_Floats(LevelReader* r, float* out, int n) {
  for (int i = 0; i < n; i++) {
    if (!LEVEL_Float(r, &out[i])) return false;
  }
  return true;
}

// A word argument of at most max characters into out (capacity max + 1).
static bool LEVEL_Word(LevelReader* r, char* out, int max) {
  std::string_view word = LEVEL_Token(r);
  if (word.empty()) return LEVEL_Refuse(r, "the file ends where a word is expected");
  if (word.size() > (size_t)max) return LEVEL_Refuse(r, "overlong word \"%s...\"", word);
  memcpy(out, word.data(), word.size());
  out[word.size()] = 0;
  return true;
}

static bool LEVEL_ReadBackgroundTag(LevelReader* r, std::string_view tag) {
  BgLayer& layer = r->s->bg[r->s->edited];
  if (tag == "BVC") {
    layer.vClamp = 1;
  } else if (tag == "BG2") {
    if (!LEVEL_Int(r, &r->s->mergeMode)) return false;
    // The editor names the mode from a table of five.
    r->s->mergeMode = std::clamp(r->s->mergeMode, 0, 4);
    r->s->edited = 1;
  } else if (tag == "BSC") {
    float v[3];
    if (!LEVEL_Floats(r, v, 3)) return false;
    layer.xScale = v[0];
    layer.yScale = v[1];
    layer.yOffset = v[2];
  } else if (tag == "BTE") {
    if (!LEVEL_Word(r, layer.texture, LEVEL_TEXTURE_MAX - 1)) return false;
  } else if (tag == "FNE") {
    if (!LEVEL_Float(r, &layer.fogNear)) return false;
  } else if (tag == "BRG") {
    float c1[3], c2[3];
    int32_t fog, mode;
    if (!LEVEL_Int(r, &fog) || !LEVEL_Floats(r, c1, 3) || !LEVEL_Int(r, &mode) ||
        !LEVEL_Floats(r, c2, 3)) {
      return false;
    }
    // Retired colour modes read as the ones that replaced them.
    if (mode == 2 || mode == 3) mode = 1;
    if (mode == 6) mode = 5;
    layer.fogFlag = fog;
    layer.colourMode = mode;
    for (int i = 0; i < 3; i++) {
      layer.colour1[i] = c1[i];
      layer.colour2[i] = c2[i];
    }
  } else if (tag == "PAR") {
    if (!LEVEL_Float(r, &layer.parallax)) return false;
  } else if (tag == "CBS") {
    if (!LEVEL_Float(r, &layer.colourSpeed)) return false;
  } else if (tag == "BMO") {
    float v[2];
    if (!LEVEL_Floats(r, v, 2)) return false;
    layer.xScroll = v[0];
    layer.yScroll = v[1];
  } else if (tag == "BAN") {
    float v[2];
    int32_t type;
    if (!LEVEL_Int(r, &type) || !LEVEL_Floats(r, v, 2)) return false;
    layer.animType = std::clamp(type, 0, 6);   // the editor names it from a table of seven
    layer.animSpeed = v[0];
    layer.animScale = v[1];
  } else if (tag == "BFO") {
    float v[4];
    if (!LEVEL_Floats(r, v, 4)) return false;
    layer.fogFar = v[0];
    for (int i = 0; i < 3; i++) layer.fogColour[i] = v[1 + i];
  } else if (tag == "EFO") {
    if (!LEVEL_Float(r, &layer.fogAmount)) return false;
  } else {
    return false;   // not a background tag; the caller goes on
  }
  return true;
}

static bool LEVEL_IsBackgroundTag(std::string_view tag) {
  static const char* const tags[] = {"BVC", "BG2", "BSC", "BTE", "FNE", "BRG",
                                     "PAR", "CBS", "BMO", "BAN", "BFO", "EFO"};
  for (const char* t : tags) {
    if (tag == t) return true;
  }
  return false;
}

static bool LEVEL_ReadDim(LevelReader* r) {
  int32_t width, height;
  if (!LEVEL_Int(r, &width) || !LEVEL_Int(r, &height)) return false;
  // The shape and ceiling arrays hold 10 x 10 columns; 0 would divide by zero later.
  if (width < 1 || width > BOARD_MAX_SIDE || height < 1 || height > BOARD_MAX_SIDE) {
    char size[LEVEL_TOKEN_MAX + 1];
    snprintf(size, sizeof size, "%d x %d", width, height);
    return LEVEL_Refuse(r, "board size %s is outside 1..10", size);
  }
  // The shape stays as it was: a file with DIM and no SHA keeps it.
  BoardMap& map = r->s->map;
  map.width = width;
  map.height = height;
  map.layers = BOARD_LAYERS;
  r->s->dimSeen = true;
  return true;
}

static bool LEVEL_ReadShape(LevelReader* r) {
  BoardMap& map = r->s->map;
  if (!r->s->dimSeen) return LEVEL_Refuse(r, "SHA comes before DIM");
  for (int32_t x = 0; x < map.width; x++)
    for (int32_t y = 0; y < map.height; y++) {
      int32_t value;
      if (!LEVEL_Int(r, &value)) return false;
      map.shape[x + y * map.width] = value != 0 ? 1 : 0;
    }
  return true;
}

static bool LEVEL_ReadBlock(LevelReader* r) {
  if (!r->s->dimSeen) return LEVEL_Refuse(r, "BLK comes before DIM");
  int32_t x, y, z;
  char key[LEVEL_KEY_MAX + 1];
  if (!LEVEL_Int(r, &x) || !LEVEL_Int(r, &y) || !LEVEL_Int(r, &z) || !LEVEL_Word(r, key, LEVEL_KEY_MAX)) {
    return false;
  }
  int32_t cell = BOARD_CellIndexIn(r->s->map.width, r->s->map.height, x, y, z);
  if (cell < 0) return true;   // off the board: the line is ignored
  r->s->grid[cell] = BLOCK_TypeByName(key);
  if (z > r->s->stackHeight) r->s->stackHeight = z;
  return true;
}

static void LEVEL_IllegalTag(LevelReader* r, std::string_view tag) {
  if (r->source == LevelSource::Game) {
    ERR_InvalidInstall(LEVEL_ILLEGAL_TAG);
    return;
  }
  LEVEL_Refuse(r, "unknown tag \"%s\"", tag);
}

enum class LevelEnd { Refused, Camera, End };

static LevelEnd LEVEL_ReadTokens(LevelReader* r, bool environmentOnly) {
  LevelScratch& s = *r->s;
  for (;;) {
    std::string_view token = LEVEL_Token(r);
    if (token.empty()) {
      LEVEL_Refuse(r, "the file has no END");
      return LevelEnd::Refused;
    }
    if (token.substr(0, 3) == "///") {
      LEVEL_SkipLine(r);
      continue;
    }
    if (token.size() > LEVEL_TOKEN_MAX) {
      LEVEL_Refuse(r, "overlong token \"%s...\"", token);
      return LevelEnd::Refused;
    }
    std::string_view tag = token.substr(0, 3);
    bool ok = true;
    if (tag == "PUZ") {
      s.kind = LEVEL_KIND_PUZZLE;
    } else if (tag == "ARC") {
      s.kind = LEVEL_KIND_ARCADE;
    } else if (LEVEL_IsBackgroundTag(tag)) {
      ok = LEVEL_ReadBackgroundTag(r, tag);
    } else if (tag == "CAM") {
      if (environmentOnly) return LevelEnd::Camera;
      ok = LEVEL_Float(r, &s.angle) && LEVEL_Float(r, &s.distance);
    } else if (tag == "DIM") {
      ok = LEVEL_ReadDim(r);
    } else if (tag == "SHA") {
      ok = LEVEL_ReadShape(r);
    } else if (tag == "MOV") {
      ok = LEVEL_LimitArg(r, &s.moveLimit);
    } else if (tag == "TIM") {
      ok = LEVEL_LimitArg(r, &s.timeLimit);
      if (ok) s.bestTime = (int32_t)((float)s.timeLimit * 0.3f);
    } else if (tag == "BES") {
      ok = LEVEL_LimitArg(r, &s.bestTime);
    } else if (tag == "BLK") {
      ok = LEVEL_ReadBlock(r);
    } else if (tag == "END") {
      return LevelEnd::End;
    } else {
      LEVEL_IllegalTag(r, token);
    }
    if (!ok || r->refused) return LevelEnd::Refused;
  }
}

// What a read does before it looks at the file; also all a refused file leaves.
static void LEVEL_ApplyResets(bool environmentOnly) {
  LEVEL_BgReset();
  if (!environmentOnly) {
    LEVEL_SetOrbit(LEVEL_DEFAULT_ANGLE, LEVEL_DEFAULT_DISTANCE);
    LEVEL_ClearGrid();
    LevelKind = LEVEL_KIND_PUZZLE;
  }
  PlayState.stackHeight = 0;
}

static void LEVEL_TakeScratch(const LevelScratch& s, bool environmentOnly) {
  BgLayers[0] = s.bg[0];
  BgLayers[1] = s.bg[1];
  BgMergeMode = s.mergeMode;
  LevelKind = s.kind;
  PlayState.stackHeight = 0;
  if (environmentOnly) return;
  LEVEL_SetOrbit(s.angle, s.distance);
  BOARD_Map = s.map;
  LEVEL_OpenCeilings(&BOARD_Map);
  LEVEL_SetMeasuredSize(s.map.width, s.map.height);
  memcpy(LevelGrid, s.grid, sizeof LevelGrid);
  PlayState.moveLimit = s.moveLimit;
  PlayState.timeLimit = s.timeLimit < LEVEL_MIN_TIME ? LEVEL_MIN_TIME : s.timeLimit;
  PlayState.bestTime = s.bestTime < LEVEL_MIN_BEST ? LEVEL_MIN_BEST : s.bestTime;
  PlayState.timeLeft = (float)PlayState.timeLimit;
  PlayState.stackHeight = s.stackHeight;
  LEVEL_MeasureBoard();
}

static void LEVEL_TellPlayer(const char* what) {
  char text[400];
  snprintf(text, sizeof text, "The level file \"%s\" cannot be used:\n%s.", what, level_refusal);
  OS_MessageBox(SYS_ProductName, text, OS_BOX_OK | OS_BOX_WARNING);
}

bool LEVEL_ReadText(const char* text, size_t size, bool environmentOnly, LevelSource source,
                    const char* what) {
  if (!what) what = "level";
  level_refusal[0] = 0;
  // Too big for the stack of a process; one read at a time.
  static LevelScratch s;
  memset(&s, 0, sizeof s);
  s.kind = environmentOnly ? LevelKind : LEVEL_KIND_PUZZLE;
  for (int i = 0; i < 2; i++) {
    s.bg[i] = BgLayers[i];   // the drawing's frame colour is not the file's
    LEVEL_BgDefaults(&s.bg[i]);
  }
  s.angle = LEVEL_DEFAULT_ANGLE;
  s.distance = LEVEL_DEFAULT_DISTANCE;
  s.map = BOARD_Map;
  // Limits a file leaves out keep their values, as before.
  s.moveLimit = PlayState.moveLimit;
  s.timeLimit = PlayState.timeLimit;
  s.bestTime = PlayState.bestTime;

  LevelReader r{text, text + (text ? size : 0), &s, source, what, false};
  LevelEnd end = LEVEL_ReadTokens(&r, environmentOnly);
  if (end == LevelEnd::End && !environmentOnly && !s.dimSeen) {
    LEVEL_Refuse(&r, "the file has no DIM");
    end = LevelEnd::Refused;
  }
  if (end == LevelEnd::Refused) {
    LEVEL_ApplyResets(environmentOnly);
    LOG_Write("Level Refused : %s : %s", what, level_refusal);
    if (source == LevelSource::Player) LEVEL_TellPlayer(what);
    return false;
  }
  LEVEL_TakeScratch(s, environmentOnly);
  return true;
}

const char* LEVEL_RefusalText() { return level_refusal; }

bool LEVEL_Load(const char16_t* path, bool environmentOnly, LevelSource source) {
  std::string what = path ? UTF_ToUtf8(std::u16string_view(path, UTF_Len(path, SYS_PATH_MAX))) : "";
  int32_t size = 0;
  uint8_t* data = path && path[0] ? FILE_Load(u"", path, &size) : nullptr;
  if (!data) {
    LEVEL_ApplyResets(environmentOnly);
    snprintf(level_refusal, sizeof level_refusal, "it cannot be opened");
    return false;
  }
  bool ok = LEVEL_ReadText((const char*)data, (size_t)size, environmentOnly, source, what.c_str());
  MEM_Free(data, "LEVEL_Load");
  return ok;
}

bool LEVEL_LoadCID(const char* cid, bool environmentOnly) {
  uint8_t* data = cid ? LMO_LoadCID(cid, false) : nullptr;
  if (!data) {
    LEVEL_ApplyResets(environmentOnly);
    snprintf(level_refusal, sizeof level_refusal, "it cannot be opened");
    LOG_Write("Level Refused : %s : not in the archive", cid ? cid : "");
    return false;
  }
  bool ok = LEVEL_ReadText((const char*)data, (size_t)LmoCurrentItem.size, environmentOnly,
                           LevelSource::Game, cid);
  LMO_ReleaseCID();
  return ok;
}

/*---- writing ----*/

static void LEVEL_PutFloat(std::string& out, float value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) {
    out += "0.000000";
    return;
  }
  out.append(text, end);
}

static void LEVEL_PutInt(std::string& out, int32_t value) {
  char text[16];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, ec == std::errc() ? end : text);
}

// A tag and its floats, each after a blank.
static void LEVEL_PutFloats(std::string& out, const char* tag, const float* v, int n) {
  out += tag;
  for (int i = 0; i < n; i++) {
    out += ' ';
    LEVEL_PutFloat(out, v[i]);
  }
  out += '\n';
}

void LEVEL_WriteBackground(std::string& out, const BgLayer& layer) {
  // The name must stay one word: cut at a blank; an empty one is the default.
  size_t n = 0;
  while (n < LEVEL_TEXTURE_MAX - 1 && layer.texture[n] && !LEVEL_IsBlank(layer.texture[n])) n++;
  out += "BTEX ";
  out += n ? std::string_view(layer.texture, n) : std::string_view("BG00");
  out += '\n';
  float bsc[3] = {layer.xScale, layer.yScale, layer.yOffset};
  LEVEL_PutFloats(out, "BSC", bsc, 3);
  out += "BANIM ";
  LEVEL_PutInt(out, layer.animType);
  float ban[2] = {layer.animSpeed, layer.animScale};
  LEVEL_PutFloats(out, "", ban, 2);
  float bmo[2] = {layer.xScroll, layer.yScroll};
  LEVEL_PutFloats(out, "BMOV", bmo, 2);
  float bfo[4] = {layer.fogFar, layer.fogColour[0], layer.fogColour[1], layer.fogColour[2]};
  LEVEL_PutFloats(out, "BFOG", bfo, 4);
  out += "BRGBS ";
  LEVEL_PutInt(out, layer.fogFlag);
  for (float c : layer.colour1) {
    out += ' ';
    LEVEL_PutFloat(out, c);
  }
  out += ' ';
  LEVEL_PutInt(out, layer.colourMode);
  LEVEL_PutFloats(out, "", layer.colour2, 3);
  LEVEL_PutFloats(out, "CBS", &layer.colourSpeed, 1);
  LEVEL_PutFloats(out, "EFOG", &layer.fogAmount, 1);
  LEVEL_PutFloats(out, "FNEAR", &layer.fogNear, 1);
  LEVEL_PutFloats(out, "PAR", &layer.parallax, 1);
  if (layer.vClamp) out += "BVCLAMP\n";
}

std::string LEVEL_WriteText() {
  std::string out;
  out += LevelKind == LEVEL_KIND_ARCADE ? "ARCADE" : "PUZZLE";
  LEVEL_PutFloat(out, 1.0f);
  out += "\n\n";
  LEVEL_WriteBackground(out, BgLayers[0]);
  if (BgMergeMode != 0) {
    out += "BG2 ";
    LEVEL_PutInt(out, BgMergeMode);
    out += '\n';
    LEVEL_WriteBackground(out, BgLayers[1]);
  }
  float angle = LevelOrbitAngle, distance = LevelOrbitDistance;
  if (level_hooks.getOrbit) level_hooks.getOrbit(&angle, &distance);
  // No line break after CAM: the format has DIM follow on the same line.
  out += "CAM ";
  LEVEL_PutFloat(out, angle);
  out += ' ';
  LEVEL_PutFloat(out, distance);
  int32_t width = BOARD_Map.width, height = BOARD_Map.height;
  out += "DIM ";
  LEVEL_PutInt(out, width);
  out += ' ';
  LEVEL_PutInt(out, height);
  out += "\nSHA ";
  for (int32_t x = 0; x < width && x < BOARD_MAX_SIDE; x++)
    for (int32_t y = 0; y < height && y < BOARD_MAX_SIDE; y++) {
      int32_t column = x + y * width;
      out += column < BOARD_COLUMNS && BOARD_Map.shape[column] ? "1 " : "0 ";
    }
  out += "\n\nMOV ";
  LEVEL_PutInt(out, PlayState.moveLimit);
  out += "\nTIM ";
  LEVEL_PutInt(out, PlayState.timeLimit);
  out += "\nBES ";
  LEVEL_PutInt(out, PlayState.bestTime);
  out += '\n';
  // Every cell of the grid, above the top layer too; the filler is never written.
  for (int32_t x = 0; x < BOARD_Size.width; x++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t z = 0;; z++) {
        int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell < 0) break;
        const Block* block = BOARD_Grid[cell].block;
        if (!block || block == &BOARD_Filler) continue;
        if (block->type <= BT_NOTHING || block->type >= BLOCK_TYPE_COUNT) continue;
        out += "BLK ";
        LEVEL_PutInt(out, x);
        out += ' ';
        LEVEL_PutInt(out, y);
        out += ' ';
        LEVEL_PutInt(out, z);
        out += ' ';
        out += BLOCK_Types[block->type].keyName;
        out += '\n';
      }
  out += "\nEND\n";
  return out;
}

/*---- names and paths ----*/

void LEVEL_SafeName(const char16_t* name, char16_t* out, size_t cap) {
  UTF_SafeFileName(name, out, cap, (size_t)(LEVEL_NAME_MAX - 1));
}

const char16_t* LEVEL_Folder() {
  static char16_t folder[SYS_PATH_MAX];
  if (LevelFolder[0]) return LevelFolder;
  folder[0] = 0;
  if (SYS_DataPath[0]) {
    UTF_Copy(folder, SYS_PATH_MAX, SYS_DataPath);
    UTF_Append(folder, SYS_PATH_MAX, u"/");
  }
  UTF_Append(folder, SYS_PATH_MAX, u"Custom");
  return folder;
}

static bool LEVEL_FileName(const char16_t* name, char16_t* out, size_t cap) {
  if (!name || !name[0]) return false;
  char16_t safe[LEVEL_NAME_MAX];
  LEVEL_SafeName(name, safe, LEVEL_NAME_MAX);
  return UTF_Copy(out, cap, safe) && UTF_Append(out, cap, u".lev");
}

bool LEVEL_NamedPath(const char16_t* name, char16_t* out, size_t cap) {
  char16_t file[LEVEL_NAME_MAX + 8];
  if (!out || cap == 0 || !LEVEL_FileName(name, file, sizeof file / sizeof file[0])) return false;
  const char16_t* path = FILE_MakePath(LEVEL_Folder(), file);
  return path && UTF_Copy(out, cap, path);
}

bool LEVEL_Save(const char16_t* name) {
  char16_t file[LEVEL_NAME_MAX + 8];
  if (!LEVEL_FileName(name, file, sizeof file / sizeof file[0])) return false;
  LEVEL_SafeName(name, LevelName, LEVEL_NAME_MAX);
  const char16_t* folder = LEVEL_Folder();
  FILE_CreateDir(folder, nullptr);
  std::string text = LEVEL_WriteText();
  if (!FILE_Save(folder, file, text.data(), (int32_t)text.size())) {
    LOG_Write("Level not saved : %s", UTF_ToUtf8(file).c_str());
    return false;
  }
  return true;
}

bool LEVEL_LoadNamed(const char16_t* name) {
  if (!name || !name[0]) return false;
  LEVEL_SafeName(name, LevelName, LEVEL_NAME_MAX);
  BOARD_Clear();
  char16_t path[SYS_PATH_MAX];
  if (!LEVEL_NamedPath(name, path, SYS_PATH_MAX)) return false;
  if (!LEVEL_Load(path, false, LevelSource::Player)) return false;
  // The level start sets the room up; doing it here as well would start the
  // room's chunk twice, the second clearing the first.
  BOARD_StartLevel(-1, false);
  return true;
}

/*---- the level grid ----*/

void LEVEL_ClearGrid() { memset(LevelGrid, 0, sizeof LevelGrid); }

void LEVEL_CaptureBoard() {
  int32_t index = 0;
  for (int32_t z = 0; z < BOARD_Size.layers; z++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++, index++) {
        if (index >= BOARD_CELLS) return;
        const Block* block = BOARD_Grid[index].block;
        bool counts = block && block != &BOARD_Filler && BLOCK_IsValidType(block->type);
        LevelGrid[index] = counts ? block->type : BT_NOTHING;
      }
}

void LEVEL_TrimToShape() {
  int32_t width = BOARD_Map.width, height = BOARD_Map.height;
  if (width >= 1 && width <= BOARD_MAX_SIDE && height >= 1 && height <= BOARD_MAX_SIDE) {
    int32_t plane = width * height;
    for (int32_t i = 0; i < BOARD_CELLS; i++) {
      int32_t column = i % plane;
      if (!BOARD_Map.shape[column]) LevelGrid[i] = BT_NOTHING;
    }
  }
  LEVEL_MeasureBoard();
}
