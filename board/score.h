// Score pop-ups and the score file. The rules gather a group's points and
// positions into a tally and commit it as one floating number; the score
// file is a small scrambled text per level list under <data>/Scores. The
// scramble and the checksum only obscure the file: they give no integrity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/vec.h"

constexpr int SCORE_POPUPS = 50;
constexpr int SCORE_RECORD_SIZE = 260;
constexpr int SCORE_ENTRIES = 3;
constexpr int SCORE_TEXT_SIZE = 32;
constexpr int SCORE_TABLE_SIZE = 100;

struct ScorePopup {
  Vector  position;    // in the tally: the sum of the added positions
  Vector  velocity;    // world units per second
  float   colour[3];
  float   size;        // text height factor; the width factor is 0.8 of it
  int32_t style;       // text effect type, 0 none
  float   life;        // seconds shown
  float   age;
  float   lift;        // raises the text box above the projected point
  int32_t value;       // points shown; 0 = free slot (in the tally: the points gathered)
  float   fadeIn;      // seconds over which the size grows from 0
  float   fadeOut;     // seconds over which the alpha falls to 0 at the end
};

struct ScoreEntry {
  int32_t score;
  char    name[SCORE_TEXT_SIZE];
  char    text[SCORE_TEXT_SIZE];   // empty
};

// The file's 260 bytes, little-endian, in this layout.
struct ScoreRecord {
  int32_t    checksum;     // sum of bytes 4..259 modulo 2^24
  char       tag[5];       // game tag and a NUL
  char       name[SCORE_TEXT_SIZE];
  char       reserved[10];
  uint8_t    padding;
  int32_t    count;        // 3
  ScoreEntry entries[SCORE_ENTRIES];
};
static_assert(sizeof(ScoreRecord) == SCORE_RECORD_SIZE, "the record is the file's 260 bytes");

extern ScorePopup  SCORE_Popups[SCORE_POPUPS];
extern ScorePopup  SCORE_Tally;
extern int32_t     SCORE_TallyCount;
extern ScoreRecord SCORE_Record;
extern char        SCORE_Tag[5];

/*---- the score file ----*/

void SCORE_SetTag(const char* tag);   // at most 4 characters
// Default record: the game tag, the name, three entries 3000, 2000, 1000 "Zembrola".
void SCORE_Defaults(const char16_t* name);
int32_t SCORE_Checksum(const ScoreRecord& record);
// The file text of a record as it stands (checksum included).
std::string SCORE_Encode(const ScoreRecord& record);
// True when the text up to its first '<' holds exactly 260 letter pairs with
// a matching checksum and the game tag; only then is out written (with every
// text field ended by a NUL). Never reads past size.
bool SCORE_Decode(const char* text, size_t size, ScoreRecord* out);
// Sets the tag, reserved text and count, the checksum, and saves the record
// through a temporary file; false (logged) when it cannot be written.
bool SCORE_Write(const char16_t* path);
bool SCORE_Read(const char16_t* path);
// "<data>/Scores/<name>.sco" (the name made one safe file name); false when too long or no name.
bool SCORE_Path(const char16_t* name, char16_t* out, size_t cap);
// Reads the list's file; when missing or invalid, the defaults are written
// there. An invalid file is logged and first renamed aside ("<file>.damaged");
// when that fails it stays and the defaults are kept in memory only.
void SCORE_Load(const char16_t* name);

/*---- pop-ups ----*/

void SCORE_ClearPopups();
ScorePopup* SCORE_FindFreePopup();   // none when all 50 are showing
void SCORE_BeginTally(float life, float r, float g, float b, float size, int32_t style);
void SCORE_SetPopupVelocity(const Vector& direction, float length);
void SCORE_SetPopupFades(float fadeIn, float fadeOut);
void SCORE_AddToTally(int32_t points, const Vector& position);
void SCORE_CopyPopup(ScorePopup* destination, const ScorePopup* source);
// Adds the points to the game's score and shows them at the mean position in
// the first free slot (with none free the points still count).
void SCORE_CommitTally();

// One frame of a pop-up: moves and ages it by t seconds and gives its text
// size and alpha; false (and the slot freed) once its life is over.
bool SCORE_AdvancePopup(ScorePopup* popup, float t, float* size, float* alpha);

// Draws one pop-up's "%d" text in the box (x - 0.2, y - lift, x + 0.2, y + 0.2)
// of screen units, in its colour and effect, at the given alpha and size.
using ScoreTextHook = void (*)(const ScorePopup& popup, const char* text, float x, float y,
                               float size, float alpha);
void SCORE_SetTextHook(ScoreTextHook hook);   // none: pop-ups age but draw nothing
// Every frame of play: projects, advances and draws every showing pop-up.
void SCORE_DrawPopups();
