// Script text: the lexical rules of the scripts that level items carry, the
// one set of argument slots that statements and data sections are parsed
// into, the readers of each argument kind, the data-section and number-list
// readers, label search and the position sources of movement commands.
// Texts are read in place (never copied or changed); every reader stops at
// the text's terminating zero and keeps every copy inside its slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "render/vec.h"

struct BoneState;
struct Object;

constexpr int32_t SCR_WORD_SIZE = 512;       // a word keeps 511 characters
constexpr int32_t SCR_STRING_SIZE = 2048;
constexpr int32_t SCR_STRING_LIMIT = 2002;   // characters copied before a string is cut
constexpr int32_t SCR_RAW_SIZE = 512;
constexpr int32_t SCR_NAME_SIZE = 128;       // a name read for comparison keeps 127
constexpr int32_t SCR_SECTION_CODES = 7;     // type codes one section read takes at most
constexpr int32_t SCR_RANDOM_DEPTH = 4;      // R(a,b) nests this deep; deeper an R is a letter

inline constexpr char SCR_STRING_ERROR[] = "ERROR IN STRING";

// Argument type codes: which slot an argument is read into.
enum : uint8_t {
  SCR_ARG_END = 0,
  SCR_ARG_CHAR1 = 1, SCR_ARG_CHAR2 = 2, SCR_ARG_CHAR3 = 3,
  SCR_ARG_WORD1 = 4, SCR_ARG_WORD2 = 5, SCR_ARG_WORD3 = 6,
  SCR_ARG_STRING1 = 7, SCR_ARG_STRING2 = 8, SCR_ARG_STRING3 = 9,
  SCR_ARG_INT1 = 10, SCR_ARG_INT2 = 11, SCR_ARG_INT3 = 12, SCR_ARG_INT4 = 13,
  SCR_ARG_FLOAT1 = 14, SCR_ARG_FLOAT2 = 15, SCR_ARG_FLOAT3 = 16, SCR_ARG_FLOAT4 = 17,
  SCR_ARG_RAW = 18,
};

// The argument slots, overwritten by every statement and section read:
// a caller copies what it needs before the next read. A word or raw slot
// is zero beyond its text, so a handler that tests a fixed character
// position of a short word reads 0 there.
struct ScriptArgs {
  char    character[3];                   // '*' when absent
  char    word[3][SCR_WORD_SIZE];         // parentheses kept: V(1,2,3) is one word
  char    string[3][SCR_STRING_SIZE];
  int32_t integer[4];
  float   real[4];
  char    raw[SCR_RAW_SIZE];
};
extern ScriptArgs SCR_Args;

// ASCII letters compared without regard to case, whatever the locale.
bool SCR_SameName(const char* a, const char* b);

/*---- the lexical readers; each takes and returns a text position ----*/

// True at the end of the text (0), TAB, LF, CR, blank, ( ) , / ; [ and ].
bool        SCR_IsSeparator(const char* p);
// Steps over blanks, line ends, ( ) , and ], over comments (';' or '/' up
// to and including the next CR) and over labels ('[' up to and including
// the next ']'); stops at anything else, also at the end, '#', '{' and '}'.
const char* SCR_SkipSpace(const char* p);
const char* SCR_SkipToArg(const char* p);   // the same, stopping at ')'
void        SCR_ResetArg(int32_t code);     // the slot's absent value; unknown codes change nothing

// One word into buffer (cut to size - 1; the rest of the buffer zeroed).
// With keepParens a '(' after the first character opens a nesting in which
// separators are copied, so V(1.5,2,3) is one word; without it SE(3) reads
// SE. At ')' the word is empty and the ')' stays. Returns the separator
// that ended the word, not consumed.
const char* SCR_ReadWord(const char* p, char* buffer, size_t size, bool keepParens);
// A string in single quotes (a quote before a lower-case letter is an
// apostrophe), or a word. A string cut at the end of the text or after
// SCR_STRING_LIMIT characters ends in SCR_STRING_ERROR.
const char* SCR_ReadString(const char* p, char* buffer, size_t size);
const char* SCR_ReadChar(const char* p, char* out);     // '*' at ')'
// Integers and floats: R(a,b) draws a random value, any character but a
// digit (or the float's '.') makes the value 1 and drops the minus sign.
const char* SCR_ReadInt(const char* p, int32_t* out);
const char* SCR_ReadFloat(const char* p, float* out);
// Everything up to the next ')', blanks and commas included; the ')' is consumed.
const char* SCR_ReadRawArg(const char* p, char* buffer, size_t size);
// One argument of that type code into its slot; another code reads nothing.
const char* SCR_ParseArg(int32_t code, const char* p);

/*---- sections, lists, labels ----*/

// Finds the first section "#name" (any case) and reads one argument per
// type code (at most SCR_SECTION_CODES; the list ends at the first 0) into
// the slots; once a ')' is reached the remaining codes are absent. The
// position after the arguments; none for no text or no such section.
const char* SCR_ReadSection(const char* text, const char* name, const uint8_t* codes = nullptr);
inline const char* SCR_ReadSection(const char* text, const char* name, std::initializer_list<uint8_t> codes) {
  uint8_t list[SCR_SECTION_CODES + 1] = {};
  size_t n = 0;
  for (uint8_t c : codes)
    if (n < (size_t)SCR_SECTION_CODES) list[n++] = c;
  return SCR_ReadSection(text, name, list);
}
bool        SCR_HasSection(const char* text, const char* name);
// The section's first word (parentheses kept), cut to the buffer; false and
// an empty buffer when the section is absent.
bool        SCR_SectionWord(const char* text, const char* name, char* out, size_t size);
// The section's first count (at most 4) float arguments; false, and out
// untouched, when the section is absent.
bool        SCR_SectionFloats(const char* text, const char* name, float* out, int32_t count);
// The whole numbers of the section's raw text (digits gather, anything else
// ends a number; a last 0 is dropped), at most room of them, then the
// terminator: list holds room + 1 entries. With no section only the
// terminator. With text and name both none the raw slot is read as the
// last statement left it. The number stored.
int32_t     SCR_ReadNumberList(const char* text, const char* name, int32_t* list, int32_t room, int32_t terminator);
// Just after the bracketed label of that name (at its ']'), searched from
// start up to the end of start's section (the next '#'); start itself when
// there is none.
const char* SCR_FindLabelIn(const char* start, const char* name);
// The braces opened and not closed between start and p.
int32_t     SCR_BlockDepth(const char* start, const char* p);

/*---- positions ----*/

// The point at fraction f along the current object's bone (its world
// position plus its world direction times length x scale z x length factor x f).
Vector      SCR_PointOnBone(const BoneState& bone, float length, float f);
// A position source word (parentheses kept) for the current object:
// B(n,f) BO(n,f) F G(id) O(x,y,z) PL S V(x,y,z). Fills the vectors given
// (any may be none) and gives true; false, with nothing written, for any
// other word or when what the source needs is missing (no object, no
// puppet or bone, no template, no item).
bool        SCR_ReadPosition(const char* word, Vector* position, Vector* direction, Vector* up);
