// Score pop-ups and the score file: the tally the rules fill and commit, the
// pop-up timing, and the scrambled letter text of the per-list score file.
#include "board/score.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"

// The checksum and the encoding walk the record byte by byte in memory order, so a big-endian
// build would write its integers the other way round.
static_assert(std::endian::native == std::endian::little, "the record is copied as it lies");
static_assert(offsetof(ScoreRecord, tag) == 4 && offsetof(ScoreRecord, name) == 9 &&
                  offsetof(ScoreRecord, reserved) == 41 && offsetof(ScoreRecord, padding) == 51 &&
                  offsetof(ScoreRecord, count) == 52 && offsetof(ScoreRecord, entries) == 56,
              "field offsets are fixed by the file");
static_assert(sizeof(ScoreEntry) == 68, "an entry is 68 bytes");

ScorePopup  SCORE_Popups[SCORE_POPUPS];
ScorePopup  SCORE_Tally;
// How many positions are summed in the tally; 0 means there is nothing to commit.
int32_t     SCORE_TallyCount;
ScoreRecord SCORE_Record;
char        SCORE_Tag[5];

static ScoreTextHook score_textHook;

// Our scramble: 100 bytes of the runtime LCG from seed 0x5C07E (bits 16..23).
static const uint8_t SCORE_TABLE[SCORE_TABLE_SIZE] = {
    0xB0, 0x96, 0xE0, 0x00, 0xD6, 0x25, 0x77, 0xB6, 0x85, 0xDF,
    0x2E, 0x1C, 0xF3, 0xF6, 0x06, 0x7E, 0x4A, 0xBB, 0x98, 0x66,
    0xFC, 0xA9, 0x04, 0xBF, 0x57, 0xA5, 0x2B, 0x3A, 0x59, 0x84,
    0x1E, 0xF1, 0xC5, 0xCE, 0xD5, 0x4B, 0x76, 0xC1, 0x25, 0x1F,
    0xF4, 0x99, 0xEC, 0x1C, 0x45, 0x0F, 0x8F, 0x68, 0x06, 0x20,
    0xA6, 0x87, 0xBA, 0x0F, 0xF5, 0x7F, 0x61, 0xAD, 0x9F, 0x39,
    0x4D, 0xD8, 0x96, 0x2B, 0x31, 0x42, 0x56, 0x34, 0x7B, 0x74,
    0xD3, 0xC7, 0xE3, 0x12, 0xAF, 0x4C, 0x44, 0x60, 0xB1, 0xC3,
    0xAB, 0x05, 0x73, 0xAB, 0xAE, 0x0F, 0x5A, 0x22, 0x00, 0x38,
    0xCB, 0x4D, 0x42, 0x67, 0x9C, 0xFA, 0x1B, 0x7A, 0xC9, 0x84,
};

static constexpr const char* SCORE_RESERVED = "SCOREFILE";   // 9 characters
static constexpr const char* SCORE_DEFAULT_NAME = "Zembrola";
static constexpr int32_t SCORE_DEFAULTS[SCORE_ENTRIES] = {3000, 2000, 1000};
static constexpr int32_t SCORE_NAME_FILE_MAX = 63;   // characters of a list name in a file name

/*---- the score file ----*/

void SCORE_SetTag(const char* tag) {
  // Zeroing all five bytes first keeps the tag terminated, as strncpy adds no zero after a text of
  // four or more characters. A null tag leaves it empty.
  memset(SCORE_Tag, 0, sizeof SCORE_Tag);
  if (tag) strncpy(SCORE_Tag, tag, 4);
}

// A UTF-16 text as UTF-8 into a fixed field, cut on a character boundary.
static void SCORE_PutText(char* field, size_t cap, const char16_t* text) {
  memset(field, 0, cap);
  if (!text) return;
  std::string narrow = UTF_ToUtf8(std::u16string_view(text, UTF_Len(text, 256)));
  // One byte is kept for the terminator, and the cut then steps back off UTF-8 continuation bytes.
  // In a field of 32, 30 plain letters and a two-byte letter would be cut at 31, inside that
  // letter, so n goes back to 30.
  size_t n = narrow.size() < cap - 1 ? narrow.size() : cap - 1;
  while (n > 0 && n < narrow.size() && ((uint8_t)narrow[n] & 0xC0) == 0x80) n--;
  memcpy(field, narrow.data(), n);
}

// Run for the defaults and again before every write, so a saved file carries the tag in force at
// that moment.
static void SCORE_SetFixedFields(ScoreRecord* record) {
  memset(record->tag, 0, sizeof record->tag);
  memcpy(record->tag, SCORE_Tag, 4);
  memset(record->reserved, 0, sizeof record->reserved);
  memcpy(record->reserved, SCORE_RESERVED, 9);
  record->count = SCORE_ENTRIES;
}

void SCORE_Defaults(const char16_t* name) {
  // Clears the padding and the unused tails of the text fields as well, since they too go into the
  // checksum and the file. The checksum itself stays 0 until SCORE_Write.
  memset(&SCORE_Record, 0, sizeof SCORE_Record);
  SCORE_SetFixedFields(&SCORE_Record);
  SCORE_PutText(SCORE_Record.name, sizeof SCORE_Record.name, name);
  for (int i = 0; i < SCORE_ENTRIES; i++) {
    SCORE_Record.entries[i].score = SCORE_DEFAULTS[i];
    strcpy(SCORE_Record.entries[i].name, SCORE_DEFAULT_NAME);
  }
}

int32_t SCORE_Checksum(const ScoreRecord& record) {
  const uint8_t* bytes = (const uint8_t*)&record;
  uint32_t sum = 0;
  // Starts at byte 4 to leave out the checksum field itself, which could not otherwise hold its
  // own sum.
  for (int i = 4; i < SCORE_RECORD_SIZE; i++) sum = (sum + bytes[i]) & 0xFFFFFF;
  return (int32_t)sum;
}

std::string SCORE_Encode(const ScoreRecord& record) {
  const uint8_t* bytes = (const uint8_t*)&record;
  std::string out = ">>>\n";
  for (int i = 0; i < SCORE_RECORD_SIZE; i++) {
    // Each scrambled byte becomes two letters from A to P, low half first: 0x3C gives 12 and 3,
    // written as "MD". A line break follows every 16 bytes, or 32 letters.
    uint8_t v = bytes[i] ^ SCORE_TABLE[i % SCORE_TABLE_SIZE];
    out += (char)('A' + (v & 15));
    out += (char)('A' + (v >> 4));
    if (i % 16 == 15) out += '\n';
  }
  out += "\n<<<";
  return out;
}

bool SCORE_Decode(const char* text, size_t size, ScoreRecord* out) {
  if (!text || !out) return false;
  uint8_t bytes[SCORE_RECORD_SIZE];
  int32_t count = 0;
  int32_t first = -1;   // low nibble waiting for its pair
  // Reading stops at the closing mark, and whatever is not a capital letter is skipped. The
  // opening mark, line breaks and spaces therefore do no harm.
  for (size_t i = 0; i < size && text[i] != '<'; i++) {
    char c = text[i];
    if (c < 'A' || c > 'Z') continue;
    // A letter past the 260th pair (a 261st pair or a lone one) spoils the file.
    if (count == SCORE_RECORD_SIZE) return false;
    if (first < 0) {
      first = c - 'A';
      continue;
    }
    // Letters past 'P' overflow into the next bits, kept to a byte.
    uint8_t v = (uint8_t)(((c - 'A') * 16 + first) & 0xFF);
    // XOR with the same table byte undoes the scramble, so the position must be counted in decoded
    // bytes, not in characters of text.
    bytes[count] = v ^ SCORE_TABLE[count % SCORE_TABLE_SIZE];
    count++;
    first = -1;
  }
  // A short file or a letter without its partner is refused.
  if (count != SCORE_RECORD_SIZE || first >= 0) return false;
  // Decoding goes into a local copy, so a file that fails any check leaves the caller's record as
  // it was.
  ScoreRecord record;
  memcpy(&record, bytes, sizeof record);
  // Must be tested before the terminators are forced below, because those writes can change bytes
  // that the sum covers.
  if (record.checksum != SCORE_Checksum(record)) return false;
  if (memcmp(record.tag, SCORE_Tag, 4) != 0) return false;
  // Nothing reads the texts, but none may run past its field.
  record.tag[4] = 0;
  record.name[SCORE_TEXT_SIZE - 1] = 0;
  record.reserved[9] = 0;
  for (ScoreEntry& entry : record.entries) {
    entry.name[SCORE_TEXT_SIZE - 1] = 0;
    entry.text[SCORE_TEXT_SIZE - 1] = 0;
  }
  *out = record;
  return true;
}

bool SCORE_Write(const char16_t* path) {
  if (!path || !path[0]) return false;
  // The checksum covers the fixed fields, so they are set first and the sum is taken last, just
  // before encoding.
  SCORE_SetFixedFields(&SCORE_Record);
  SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
  std::string text = SCORE_Encode(SCORE_Record);
  if (!FILE_Save(u"", path, text.data(), (int32_t)text.size())) {
    std::string shown = UTF_ToUtf8(std::u16string_view(path, UTF_Len(path, SYS_PATH_MAX)));
    LOG_Write("Score file not saved : %s", shown.c_str());
    return false;
  }
  return true;
}

bool SCORE_Read(const char16_t* path) {
  if (!path || !path[0]) return false;
  int32_t size = 0;
  uint8_t* data = FILE_Load(u"", path, &size);
  if (!data) return false;
  bool ok = SCORE_Decode((const char*)data, (size_t)size, &SCORE_Record);
  // The loaded buffer is released whether or not it decoded; the record keeps no pointer into it.
  MEM_Free(data, "SCORE_Read");
  return ok;
}

bool SCORE_Path(const char16_t* name, char16_t* out, size_t cap) {
  if (!name || !name[0] || !out || cap == 0) return false;
  // The list name comes from level lists: one file name, never a path.
  char16_t safe[SCORE_NAME_FILE_MAX + 1];
  UTF_SafeFileName(name, safe, SCORE_NAME_FILE_MAX + 1, SCORE_NAME_FILE_MAX);
  // Starts the result as an empty string, so the first append has something to add to when no data
  // path is set.
  out[0] = 0;
  if (SYS_DataPath[0] && !(UTF_Copy(out, cap, SYS_DataPath) && UTF_Append(out, cap, u"/"))) return false;
  return UTF_Append(out, cap, u"Scores/") && UTF_Append(out, cap, safe) && UTF_Append(out, cap, u".sco");
}

// Leaves a usable record in SCORE_Record in every case: the file's, or else the defaults under
// this name. With no usable path the defaults stay in memory only.
void SCORE_Load(const char16_t* name) {
  char16_t path[SYS_PATH_MAX];
  bool havePath = SCORE_Path(name, path, SYS_PATH_MAX);
  if (havePath && SCORE_Read(path)) return;
  SCORE_Defaults(name);
  if (!havePath) return;
  // A file that is there but does not read is the player's: it is kept
  // beside the new one, and the defaults go to disk only once it is safe.
  if (FILE_IsPresent(u"", path)) {
    std::string shown = UTF_ToUtf8(std::u16string_view(path, UTF_Len(path, SYS_PATH_MAX)));
    char16_t kept[SYS_PATH_MAX];
    if (!FILE_KeepAside(u"", path, kept, SYS_PATH_MAX)) {
      LOG_Write("Score file damaged : %s (it could not be moved aside, so it is left as it is)", shown.c_str());
      return;
    }
    LOG_Write("Score file damaged : %s (kept as %s; the default scores are written)", shown.c_str(),
              UTF_ToUtf8(std::u16string_view(kept, UTF_Len(kept, SYS_PATH_MAX))).c_str());
  }
  // Also reached when there was no file at all, so the first load of a list creates one.
  SCORE_Write(path);
}

/*---- pop-ups ----*/

void SCORE_ClearPopups() {
  // A value of 0 is what marks a slot as free, so the other fields can keep their old contents.
  for (ScorePopup& popup : SCORE_Popups) popup.value = 0;
}

ScorePopup* SCORE_FindFreePopup() {
  for (ScorePopup& popup : SCORE_Popups) {
    if (popup.value == 0) return &popup;
  }
  return nullptr;
}

void SCORE_BeginTally(float life, float r, float g, float b, float size, int32_t style) {
  // Whatever was tallied and not committed is lost here. The fades set below are defaults, so
  // SCORE_SetPopupFades and SCORE_SetPopupVelocity have to be called after this.
  SCORE_Tally = ScorePopup{};
  SCORE_TallyCount = 0;
  SCORE_Tally.colour[0] = r;
  SCORE_Tally.colour[1] = g;
  SCORE_Tally.colour[2] = b;
  SCORE_Tally.size = size;
  SCORE_Tally.style = style;
  SCORE_Tally.life = life;
  SCORE_Tally.fadeIn = 0.2f;
  SCORE_Tally.fadeOut = 0.5f;
}

void SCORE_SetPopupVelocity(const Vector& direction, float length) {
  SCORE_Tally.velocity = direction;
  VEC_SetLength(SCORE_Tally.velocity, length);
}

void SCORE_SetPopupFades(float fadeIn, float fadeOut) {
  SCORE_Tally.fadeIn = fadeIn;
  SCORE_Tally.fadeOut = fadeOut;
}

void SCORE_AddToTally(int32_t points, const Vector& position) {
  SCORE_Tally.value += points;
  // The position is a running sum until SCORE_CommitTally divides it by the count.
  VEC_Add(SCORE_Tally.position, position);
  SCORE_TallyCount++;
}

void SCORE_CopyPopup(ScorePopup* destination, const ScorePopup* source) {
  // Accepts a null destination, which is what SCORE_CommitTally passes when all pop-up slots are
  // taken.
  if (destination && source) *destination = *source;
}

// Three blocks of 25 points at x 2, 3 and 4 add 75 to the score and show one pop-up at x 9 / 3 =
// 3. With no free slot the pop-up is dropped but the points still count. Zeroing the count makes a
// second commit do nothing.
void SCORE_CommitTally() {
  if (SCORE_TallyCount == 0) return;
  PlayState.score += SCORE_Tally.value;
  VEC_Scale(SCORE_Tally.position, 1.0f / (float)SCORE_TallyCount);
  SCORE_CopyPopup(SCORE_FindFreePopup(), &SCORE_Tally);
  SCORE_TallyCount = 0;
}

bool SCORE_AdvancePopup(ScorePopup* popup, float t, float* size, float* alpha) {
  float s = popup->size, a = 1.0f;
  Vector step = popup->velocity;
  VEC_Add(popup->position, VEC_Scale(step, t));
  popup->age += t;
  // A life of 0 would divide by zero: such a pop-up is simply over.
  float r = popup->life > 0.0f ? (popup->life - popup->age) / popup->life : 0.0f;
  if (r > 1.0f) r = 1.0f;
  // The pop-up grows from nothing to full size during the fade-in, then fades by alpha. With life
  // 2, fades 0.3 and 1.7, it has half its size at 0.15 s, starts to fade at 0.3 s and has alpha
  // 0.5 at 1.15 s.
  if (popup->age < popup->fadeIn) s = popup->age / popup->fadeIn * popup->size;
  if (popup->fadeOut > 0.0f && popup->age > popup->life - popup->fadeOut) {
    a = (popup->life - popup->age) / popup->fadeOut;
  }
  if (size) *size = s;
  if (alpha) *alpha = a;
  if (r <= 0.0f) {
    // Gives the slot back to SCORE_FindFreePopup.
    popup->value = 0;
    return false;
  }
  return true;
}

void SCORE_SetTextHook(ScoreTextHook hook) { score_textHook = hook; }

void SCORE_DrawPopups() {
  // Pop-up positions are already in world space, so no earlier world transform may be left in
  // place.
  VIEW_SetIdentityWorld();
  float t = FrameTimer.scaledFrameSeconds;
  for (ScorePopup& popup : SCORE_Popups) {
    if (popup.value == 0) continue;
    Vector screen;
    VIEW_WorldToScreen(screen, popup.position);
    float size, alpha;
    if (!SCORE_AdvancePopup(&popup, t, &size, &alpha)) continue;
    // Tested after the advance, so pop-ups still age and free their slots when no hook is set.
    if (!score_textHook) continue;
    char text[16];
    snprintf(text, sizeof text, "%d", popup.value);
    score_textHook(popup, text, screen.x, screen.y, size, alpha);
  }
}
