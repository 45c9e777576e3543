// Script text readers: separators, comments and labels, the argument
// readers behind the shared slots, data sections, number lists, label
// search and position sources. Statements (the interpreter) and every
// module that reads a data section call them.
#include "script/scrtext.h"

#include <charconv>
#include <cstring>

#include "effects/bone.h"
#include "effects/pup.h"
#include "render/view.h"
#include "shell/maths.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"

// Parses script text through a moving position: each reader takes a pointer into the text and
// returns the place where the next reader goes on. One skipping routine decides what counts as a
// gap, and the argument readers call it before looking at their first character, except the raw
// reader, which steps over separators itself. A section read finds its '#' name and then passes
// one type code after another to SCR_ParseArg, which fills the shared slots in SCR_Args. Those
// slots are overwritten by the next read, so the section helpers copy their results out at once.
// Position words are taken apart by a second set of scanners, because brackets and commas carry
// meaning inside them.
ScriptArgs SCR_Args;

static char SCR_Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// A null on either side never matches, not even another null. The loop ends with the shorter name,
// and the last comparison is true only when both have ended, so "Door" and "Doors" differ.
bool SCR_SameName(const char* a, const char* b) {
  if (!a || !b) return false;
  for (; *a && *b; a++, b++)
    if (SCR_Lower(*a) != SCR_Lower(*b)) return false;
  return *a == *b;
}

/*---------------------------------------------------------------------------*/
// Separators and skipping

bool SCR_IsSeparator(const char* p) {
  switch (*p) {
    // The terminating zero is in the list so that loops running up to a separator also stop at the
    // end of the text. '#', braces and quotes are not, so they become part of a word they touch.
    case 0: case '\t': case '\n': case '\r': case ' ': case '(': case ')': case ',': case '/': case ';':
    case '[': case ']':
      return true;
    default:
      return false;
  }
}

// With stopAtClose the ')' is left in place, which is how the argument readers recognise that no
// further argument follows.
static const char* SCR_Skip(const char* p, bool stopAtClose) {
  for (;;) {
    switch (*p) {
      case ')':
        if (stopAtClose) return p;
        p++;
        break;
      case '\t': case '\n': case '\r': case ' ': case '(': case ',': case ']':
        p++;
        break;
      // An LF after the CR is then skipped as a blank on the next round.
      case '/': case ';':
        // A comment runs through the CR that ends its line.
        while (*p && *p != '\r') p++;
        if (*p) p++;
        break;
      case '[':
        // A label is invisible to normal flow.
        while (*p && *p != ']') p++;
        // A label left open runs to the terminating zero, which must not be stepped over.
        if (*p) p++;
        break;
      default:
        return p;
    }
  }
}

const char* SCR_SkipSpace(const char* p) { return SCR_Skip(p, false); }
const char* SCR_SkipToArg(const char* p) { return SCR_Skip(p, true); }

// Sets one slot to its absent value, so that nothing of an earlier read shows through. The index
// arithmetic relies on the codes of each kind being consecutive.
void SCR_ResetArg(int32_t code) {
  ScriptArgs& a = SCR_Args;
  if (code >= SCR_ARG_CHAR1 && code <= SCR_ARG_CHAR3) a.character[code - SCR_ARG_CHAR1] = '*';
  else if (code >= SCR_ARG_WORD1 && code <= SCR_ARG_WORD3) memset(a.word[code - SCR_ARG_WORD1], 0, SCR_WORD_SIZE);
  else if (code >= SCR_ARG_STRING1 && code <= SCR_ARG_STRING3) a.string[code - SCR_ARG_STRING1][0] = 0;
  else if (code >= SCR_ARG_INT1 && code <= SCR_ARG_INT4) a.integer[code - SCR_ARG_INT1] = 0;
  else if (code >= SCR_ARG_FLOAT1 && code <= SCR_ARG_FLOAT4) a.real[code - SCR_ARG_FLOAT1] = 0.0f;
  // An absent raw text is empty too: a list read after a statement without
  // parentheses must not see the numbers of an older one.
  else if (code == SCR_ARG_RAW) memset(a.raw, 0, SCR_RAW_SIZE);
}

/*---------------------------------------------------------------------------*/
// Argument readers

// Copies the word at p; *whole says whether it fitted the buffer.
static const char* SCR_CopyWord(const char* p, char* buffer, size_t size, bool keepParens, bool* whole) {
  p = SCR_SkipToArg(p);
  size_t n = 0;
  bool fitted = true;
  if (*p != ')') {
    int depth = 0;
    bool copied = false;
    while (*p) {
      // For "V(1,2,3)" the '(' raises depth to 1, so the commas are copied; the ')' is copied too
      // and brings depth back to 0, and the next separator ends the word. Without keepParens depth
      // stays 0 and the '(' itself ends the word.
      if (keepParens && *p == '(' && copied) depth++;
      else if (SCR_IsSeparator(p) && depth <= 0) break;
      if (*p == ')') depth--;
      // A word too long for the buffer is still walked to its end, so the returned position lies
      // behind the whole word. One byte stays free for the zero.
      if (n + 1 < size) buffer[n++] = *p;
      else fitted = false;
      copied = true;
      p++;
    }
  }
  if (size > 0) memset(buffer + n, 0, size - n);
  // Name searches need this: a long name cut to the buffer could otherwise equal a shorter one.
  if (whole) *whole = fitted;
  return p;
}

const char* SCR_ReadWord(const char* p, char* buffer, size_t size, bool keepParens) {
  return SCR_CopyWord(p, buffer, size, keepParens, nullptr);
}

const char* SCR_ReadString(const char* p, char* buffer, size_t size) {
  if (size == 0) return p;
  p = SCR_SkipToArg(p);
  if (*p == ')') {
    buffer[0] = 0;
    return p;
  }
  if (*p != '\'') return SCR_ReadWord(p, buffer, size, false);
  p++;
  // Room for the cut-off mark behind the longest string the buffer holds.
  const size_t mark = sizeof SCR_STRING_ERROR - 1;
  size_t limit = (size_t)SCR_STRING_LIMIT;
  // The mark is 15 characters, so a buffer of 100 gives a limit of 84: 84 + 15 + the zero fill it
  // exactly. The full SCR_STRING_SIZE of 2048 leaves the limit at 2002.
  if (size < limit + mark + 1) limit = size > mark + 1 ? size - mark - 1 : 0;
  size_t n = 0;
  for (;;) {
    if (*p == 0 || n >= limit) {
      if (n + mark < size) {
        memcpy(buffer + n, SCR_STRING_ERROR, mark);
        n += mark;
      }
      break;
    }
    if (*p == '\'') {
      // In 'I can't go' the quote before the t is copied, and the one after "go" closes the
      // string.
      if (p[1] >= 'a' && p[1] <= 'z') {
        buffer[n++] = '\'';   // an apostrophe inside a word
        p++;
        continue;
      }
      p++;
      break;
    }
    buffer[n++] = *p++;
  }
  buffer[n] = 0;
  return p;
}

const char* SCR_ReadChar(const char* p, char* out) {
  p = SCR_SkipToArg(p);
  // Neither the ')' nor the end is consumed, so later readers see it as well. Otherwise exactly
  // one character is taken, and "AB" leaves the B for the next reader.
  if (*p == ')' || *p == 0) {
    *out = '*';
    return p;
  }
  *out = *p;
  return p + 1;
}

static const char* SCR_ReadIntAt(const char* p, int32_t* out, int nesting) {
  p = SCR_SkipToArg(p);
  if (*p == ')') {
    *out = 0;
    return p;
  }
  // For "R(5,10)" the first inner read starts behind "R(" and stops at the comma, the second skips
  // the comma and stops at the ')'. In "R(5)" the second read meets the ')' at once and b is 0. At
  // the nesting limit the R falls through to the digit loop, which bounds the recursion.
  if (*p == 'R' && nesting < SCR_RANDOM_DEPTH) {
    int32_t a = 0, b = 0;
    // The test on p[1] keeps the position inside a text that ends right after the R.
    p = SCR_ReadIntAt(p[1] ? p + 2 : p + 1, &a, nesting + 1);
    p = SCR_ReadIntAt(p, &b, nesting + 1);
    *out = MATH_RandInt(a, b);
    // The draw's own ')' is consumed here; left in place, it would look like the end of the
    // enclosing argument list.
    return *p ? p + 1 : p;
  }
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  uint32_t v = 0;   // wraps like the 32-bit original instead of overflowing
  for (; !SCR_IsSeparator(p); p++) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10u + (uint32_t)(*p - '0');
    } else {
      // Digits after such a character are appended to the 1: "TRUE" gives 1, "A5" gives 15.
      v = 1;
      negative = false;
    }
  }
  *out = (int32_t)(negative ? 0u - v : v);
  return p;
}

const char* SCR_ReadInt(const char* p, int32_t* out) { return SCR_ReadIntAt(p, out, 0); }

static const char* SCR_ReadFloatAt(const char* p, float* out, int nesting) {
  p = SCR_SkipToArg(p);
  if (*p == ')') {
    *out = 0.0f;
    return p;
  }
  if (*p == 'R' && nesting < SCR_RANDOM_DEPTH) {
    float a = 0.0f, b = 0.0f;
    p = SCR_ReadFloatAt(p[1] ? p + 2 : p + 1, &a, nesting + 1);
    p = SCR_ReadFloatAt(p, &b, nesting + 1);
    *out = MATH_RandFloat(a, b);
    return *p ? p + 1 : p;
  }
  bool negative = false, fraction = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  float v = 0.0f, scale = 0.1f;
  for (; !SCR_IsSeparator(p); p++) {
    if (*p >= '0' && *p <= '9') {
      const float d = (float)(*p - '0');
      if (fraction) {
        // In "2.25" v goes from 2 to 2.2 to 2.25 while scale shrinks from 0.1 to 0.01. Exponents
        // are not known here: an e counts as a letter.
        v = v + d * scale;
        scale = scale * 0.1f;
      } else {
        v = v * 10.0f + d;
      }
    } else if (*p == '.') {
      fraction = true;
      scale = 0.1f;
    } else {
      v = 1.0f;
      negative = false;
    }
  }
  *out = negative ? -v : v;
  return p;
}

const char* SCR_ReadFloat(const char* p, float* out) { return SCR_ReadFloatAt(p, out, 0); }

const char* SCR_ReadRawArg(const char* p, char* buffer, size_t size) {
  if (size == 0) return p;
  // Single separators are stepped over instead of calling the skipper, so comment and label marks
  // in front of the text do not swallow what follows them.
  while (*p && SCR_IsSeparator(p)) {
    if (*p == ')') {
      memset(buffer, 0, size);
      return p + 1;
    }
    p++;
  }
  size_t n = 0;
  // Text beyond the buffer is dropped but still passed over, so the position ends up behind the
  // ')' whatever the length.
  for (; *p && *p != ')'; p++)
    if (n + 1 < size) buffer[n++] = *p;
  memset(buffer + n, 0, size - n);
  return *p ? p + 1 : p;
}

const char* SCR_ParseArg(int32_t code, const char* p) {
  ScriptArgs& a = SCR_Args;
  if (code >= SCR_ARG_CHAR1 && code <= SCR_ARG_CHAR3) return SCR_ReadChar(p, &a.character[code - SCR_ARG_CHAR1]);
  if (code >= SCR_ARG_WORD1 && code <= SCR_ARG_WORD3)
    return SCR_ReadWord(p, a.word[code - SCR_ARG_WORD1], SCR_WORD_SIZE, true);
  if (code >= SCR_ARG_STRING1 && code <= SCR_ARG_STRING3)
    return SCR_ReadString(p, a.string[code - SCR_ARG_STRING1], SCR_STRING_SIZE);
  if (code >= SCR_ARG_INT1 && code <= SCR_ARG_INT4) return SCR_ReadInt(p, &a.integer[code - SCR_ARG_INT1]);
  if (code >= SCR_ARG_FLOAT1 && code <= SCR_ARG_FLOAT4) return SCR_ReadFloat(p, &a.real[code - SCR_ARG_FLOAT1]);
  if (code == SCR_ARG_RAW) return SCR_ReadRawArg(p, a.raw, SCR_RAW_SIZE);
  return p;
}

/*---------------------------------------------------------------------------*/
// Sections, lists and labels

const char* SCR_ReadSection(const char* text, const char* name, const uint8_t* codes) {
  if (!text || !name) return nullptr;
  const char* p = text;
  char word[SCR_NAME_SIZE];
  for (;;) {
    // Each '#' in the text is tried, also one inside a comment or a quoted string. After a name
    // that does not match, the search goes on behind that word.
    p = strchr(p, '#');
    if (!p) return nullptr;
    bool whole = false;
    p = SCR_CopyWord(p + 1, word, sizeof word, false, &whole);
    if (whole && SCR_SameName(word, name)) break;
  }
  // The bound on i protects against a code list without its closing 0. With no list at all this is
  // a pure search.
  for (int32_t i = 0; codes && i < SCR_SECTION_CODES && codes[i]; i++) {
    // The skip only peeks and p stays where it is. With "#x(4)" and two float codes, the first
    // reads 4 and stops at the ')'; the second finds the ')' and is reset to 0, as is every code
    // after it.
    if (*SCR_SkipToArg(p) == ')') SCR_ResetArg(codes[i]);   // past the ')': absent
    else p = SCR_ParseArg(codes[i], p);
  }
  return p;
}

// No codes are passed, so the argument slots keep their contents.
bool SCR_HasSection(const char* text, const char* name) { return SCR_ReadSection(text, name) != nullptr; }

// The word travels through the first word slot, which is overwritten whenever the section exists,
// even for a size of 0.
bool SCR_SectionWord(const char* text, const char* name, char* out, size_t size) {
  static const uint8_t codes[] = {SCR_ARG_WORD1, 0};
  const bool found = SCR_ReadSection(text, name, codes) != nullptr;
  if (size == 0) return found;
  out[0] = 0;
  if (!found) return false;
  strncpy(out, SCR_Args.word[0], size - 1);
  // strncpy writes no zero when the word fills the space.
  out[size - 1] = 0;
  return true;
}

bool SCR_SectionFloats(const char* text, const char* name, float* out, int32_t count) {
  // Four codes and the closing 0. A count of 0 or less leaves the list empty, so the call only
  // reports whether the section exists.
  uint8_t codes[5] = {};
  if (count > 4) count = 4;
  for (int32_t i = 0; i < count; i++) codes[i] = (uint8_t)(SCR_ARG_FLOAT1 + i);
  if (!SCR_ReadSection(text, name, codes)) return false;
  for (int32_t i = 0; i < count; i++) out[i] = SCR_Args.real[i];
  return true;
}

int32_t SCR_ReadNumberList(const char* text, const char* name, int32_t* list, int32_t room, int32_t terminator) {
  if (!list) return 0;
  // With a negative room the terminator still goes to the first entry.
  if (room < 0) room = 0;
  if (text || name) {
    static const uint8_t raw[] = {SCR_ARG_RAW, 0};
    if (!text || !name || !SCR_ReadSection(text, name, raw)) {
      list[0] = terminator;
      return 0;
    }
  }
  int32_t count = 0;
  uint32_t v = 0;
  for (const char* p = SCR_Args.raw; *p; p++) {
    if (*p >= '0' && *p <= '9') {
      v = v * 10u + (uint32_t)(*p - '0');
    } else {
      // Each non-digit stores what has gathered, so two in a row store a 0 between them.
      if (count < room) list[count++] = (int32_t)v;
      v = 0;
    }
  }
  // "3,7,0" stores 3 and 7; the last 0 cannot be told from no digits at all and is left out.
  if (v != 0 && count < room) list[count++] = (int32_t)v;
  list[count] = terminator;
  return count;
}

const char* SCR_FindLabelIn(const char* start, const char* name) {
  if (!start) return start;
  char word[SCR_NAME_SIZE];
  // The start has to lie behind its section's own '#', since a '#' at the start ends the search at
  // once.
  for (const char* p = start; *p && *p != '#'; p++) {
    if (*p != '[') continue;
    bool whole = false;
    const char* after = SCR_CopyWord(p + 1, word, sizeof word, false, &whole);
    if (whole && SCR_SameName(word, name)) return after;
  }
  // A caller that needs to tell a miss from a hit compares the result with start.
  return start;
}

// The character at p itself is not counted. The result goes negative when more blocks close than
// open, and braces in comments and strings count too.
int32_t SCR_BlockDepth(const char* start, const char* p) {
  int32_t depth = 0;
  for (const char* q = start; q && q < p && *q; q++) {
    if (*q == '{') depth++;
    else if (*q == '}') depth--;
  }
  return depth;
}

/*---------------------------------------------------------------------------*/
// Position sources

Vector SCR_PointOnBone(const BoneState& bone, float length, float f) {
  Vector d = bone.worldDirection;
  // The fraction is not limited, so an f above 1 or below 0 gives a point beyond the bone's ends.
  VEC_Scale(d, length * bone.scale.z * bone.lengthFactor * f);
  Vector p = bone.worldPosition;
  return VEC_Add(p, d);
}

// The runtime's formatted scan of "%d", "%f" and literal commas: leading
// blanks before a number are skipped, a literal must match at once; the
// numbers read before a mismatch are kept, the others stay 0.
static const char* SCR_ScanBlanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') p++;
  return p;
}

// Moves p and writes the number only on success, so after a failure the caller's default stands
// and the next scan starts from the same place.
static bool SCR_ScanInt(const char*& p, int32_t* out) {
  const char* s = SCR_ScanBlanks(p);
  const char* q = s;
  if (*q == '+' || *q == '-') q++;
  const char* digits = q;
  int64_t v = 0;
  while (*q >= '0' && *q <= '9') {
    // Growth stops once v reaches INT32_MAX, so it cannot overflow 64 bits however many digits
    // follow. The value is then clamped, which makes -2147483647 the lowest result.
    if (v < INT32_MAX) v = v * 10 + (*q - '0');
    q++;
  }
  if (q == digits) return false;
  if (v > INT32_MAX) v = INT32_MAX;
  *out = (int32_t)(*s == '-' ? -v : v);
  p = q;
  return true;
}

static bool SCR_ScanFloat(const char*& p, float* out) {
  const char* s = SCR_ScanBlanks(p);
  const char* q = s;
  if (*q == '+' || *q == '-') q++;
  const char* mantissa = q;
  while (*q >= '0' && *q <= '9') q++;
  if (*q == '.') {
    q++;
    while (*q >= '0' && *q <= '9') q++;
  }
  // At least one digit is required: "5." and ".5" pass, a lone "." does not.
  if (q == mantissa || (q == mantissa + 1 && *mantissa == '.')) return false;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') e++;
    // An exponent counts only with a digit in it; "2e" reads 2 and leaves the e.
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') e++;
      q = e;
    }
  }
  // std::from_chars takes a leading minus but no plus.
  const char* from = (*s == '+') ? s + 1 : s;
  float v = 0.0f;
  const auto result = std::from_chars(from, q, v);
  // std::from_chars leaves v unchanged here, so 1e50 has to be set to the largest finite float by
  // hand.
  if (result.ec == std::errc::result_out_of_range) v = (*s == '-') ? -3.4028235e38f : 3.4028235e38f;
  else if (result.ec != std::errc()) return false;
  *out = v;
  p = q;
  return true;
}

static bool SCR_ScanComma(const char*& p) {
  if (*p != ',') return false;
  p++;
  return true;
}

// Three floats "x,y,z"; the ones not read stay 0.
static Vector SCR_ScanVector(const char* p) {
  Vector v{0.0f, 0.0f, 0.0f};
  // The chain breaks at the first mismatch: "1,2" gives 1,2,0, and "1 ,2,3" gives 1,0,0 because a
  // blank stands where the comma must be.
  if (SCR_ScanFloat(p, &v.x) && SCR_ScanComma(p) && SCR_ScanFloat(p, &v.y) && SCR_ScanComma(p))
    SCR_ScanFloat(p, &v.z);
  return v;
}

// Characters on into the word, or its end when it is shorter.
static const char* SCR_After(const char* word, size_t n) {
  // A word such as "O" is shorter than its prefix; it yields the empty end, and the scans then
  // leave their zeros.
  const size_t length = strlen(word);
  return word + (n < length ? n : length);
}

static void SCR_Put(Vector* out, const Vector& v) {
  if (out) *out = v;
}

static bool SCR_BonePosition(const char* word, Object* obj, bool objectAxes, Vector* position, Vector* direction,
                             Vector* up) {
  // All checks come before the first SCR_Put, so a false result leaves the caller's vectors as
  // they were.
  if (!obj || !obj->puppet) return false;
  const char* p = SCR_After(word, objectAxes ? 3 : 2);
  int32_t n = 0;
  float f = 0.0f;
  // "B(3,0.5)" gives bone 3 at half its length. Without a fraction the point is the bone's own
  // position, without a number the bone is 0.
  if (SCR_ScanInt(p, &n) && SCR_ScanComma(p)) SCR_ScanFloat(p, &f);
  MeshBone* meshBones = PUP_GetMeshBones(obj);
  Puppet* pup = obj->puppet;
  if (!meshBones || n < 0 || n >= pup->boneCount) return false;
  const BoneState& bone = pup->bones[n];
  // The puppet bone names its mesh bone by index, and that index is checked before it is used on
  // the mesh table for the length.
  if (bone.meshBone < 0 || bone.meshBone >= pup->boneCount) return false;
  SCR_Put(position, SCR_PointOnBone(bone, meshBones[bone.meshBone].length, f));
  SCR_Put(direction, objectAxes ? obj->transform.direction : bone.worldDirection);
  SCR_Put(up, objectAxes ? obj->transform.up : bone.worldUp);
  return true;
}

bool SCR_ReadPosition(const char* word, Vector* position, Vector* direction, Vector* up) {
  if (!word) return false;
  Object* obj = OBJ_Current;
  // Apart from the second letter tested for B and P, only the first letter selects the source, and
  // it must be a capital.
  switch (word[0]) {
    case 'B':
      return SCR_BonePosition(word, obj, word[1] == 'O', position, direction, up);
    case 'F': {
      if (!obj) return false;
      Vector toEye = ViewCamera.eye;
      const Vector& at = obj->transform.position;
      // Eye minus object, so the direction points from the object towards the camera.
      toEye.x -= at.x;
      toEye.y -= at.y;
      toEye.z -= at.z;
      SCR_Put(position, at);
      SCR_Put(direction, VEC_Normalise(toEye));
      SCR_Put(up, ViewCamera.up);
      return true;
    }
    case 'G': {
      const char* p = SCR_After(word, 2);
      int32_t id = 0;
      // With no readable number the id stays 0 and item 0 is looked up.
      SCR_ScanInt(p, &id);
      const LevelItem* item = LVL_GetItem(id, nullptr);
      if (!item) return false;
      SCR_Put(position, item->position);
      SCR_Put(direction, item->direction);
      SCR_Put(up, item->up);
      return true;
    }
    case 'O': {
      if (!obj) return false;
      // A copy, so the addition cannot move the object. The offset is added along the world axes,
      // not turned with the object: O(0,2,0) changes y by 2.
      Vector p = obj->transform.position;
      SCR_Put(position, VEC_Add(p, SCR_ScanVector(SCR_After(word, 2))));
      SCR_Put(direction, obj->transform.direction);
      SCR_Put(up, obj->transform.up);
      return true;
    }
    case 'P': {
      Object* player = OBJ_Player;
      // This source needs the player but no current object.
      if (word[1] != 'L' || !player) return false;
      SCR_Put(position, player->transform.position);
      SCR_Put(direction, player->transform.direction);
      SCR_Put(up, player->transform.up);
      return true;
    }
    case 'S': {
      if (!obj || !obj->tmpl) return false;
      // Takes the placement stored in the template's item, not the object's present transform.
      const LevelItem& item = obj->tmpl->item;
      SCR_Put(position, item.position);
      SCR_Put(direction, item.direction);
      SCR_Put(up, item.up);
      return true;
    }
    case 'V':
      if (!obj) return false;
      // The numbers are the position itself; the object supplies only the axes, yet without one
      // the source fails.
      SCR_Put(position, SCR_ScanVector(SCR_After(word, 2)));
      SCR_Put(direction, obj->transform.direction);
      SCR_Put(up, obj->transform.up);
      return true;
    default:
      return false;
  }
}
