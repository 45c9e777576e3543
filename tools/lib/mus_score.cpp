/*
 * Turns a song text into voices and timed notes in two passes. MUSR_Parse first goes through the
 * lines, storing settings and voices and collecting the words of patterns, parts and drum rows;
 * only then does it turn the blocks into notes, so a part may use a voice or pattern defined
 * further down. Parts go through Expand, which moves one PartState along and leaves notes and
 * chords to Sound; drum grids go through Drums. Both end in Repeat, which copies the notes over
 * the loop. The first error ends the parse and may leave the score half filled.
 */
#include "tools/lib/mus_score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Lengths such as 1/3 have no exact double, so sums of beats are compared with this slack.
constexpr double BEAT_EPSILON = 1e-6;
// A part's own words are at depth 0, so eight patterns may nest and a ninth is refused. This is
// also what ends a pattern that names itself.
constexpr int MAX_PATTERN_DEPTH = 8;

// The line travels with each word because a block joins the words of many lines into one list, and
// errors still have to name the right one.
struct Word {
  std::string text;
  int line;
};

// The raw text of one block, kept until all lines are read. Nothing in it is checked as music
// before the second pass.
struct Block {
  enum Kind { PATTERN, PART, DRUMS } kind = PART;
  std::string name;        // pattern name, voice or kit
  int octave = 4;
  int line = 0;
  std::vector<Word> words;                  // patterns and parts
  std::vector<std::vector<Word>> rows;      // drums: a row's words, the first its drum
};

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, int line, const std::string& what) {
  if (error) *error = At(line) + what;
  return false;
}

// True only when the whole word is used up. With an int, ".5" becomes "0.5", stops at the point
// and is refused, so whole-number settings take no fractions.
template <typename T>
bool Number(std::string_view w, T* out) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  // from_chars wants a leading digit: ".5" is read as "0.5".
  std::string s(w);
  if (!s.empty() && s[0] == '.') s.insert(s.begin(), '0');
  if (s.size() > 1 && s[0] == '-' && s[1] == '.') s.insert(s.begin() + 1, '0');
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// "2", ".5", "1/3": beats above 0.
bool Beats(std::string_view w, double* out) {
  const size_t slash = w.find('/');
  if (slash == std::string_view::npos) return Number(w, out) && *out > 0;
  double a = 0, b = 0;
  // The divisor is tested before the division; a zero or negative numerator is caught by the last
  // test instead.
  if (!Number(w.substr(0, slash), &a) || !Number(w.substr(slash + 1), &b) || b <= 0) return false;
  *out = a / b;
  return *out > 0;
}

std::vector<Word> SplitLine(std::string_view line, int number) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
    // Only a '#' at the start of a word counts, so the one in "f#4" stays part of the note.
    if (i < line.size() && line[i] == '#') break;   // a word that begins with '#' starts a comment
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
    // Trailing blanks leave i at start and add nothing. No word is ever empty, which the t[0] test
    // in Expand relies on.
    if (i > start) words.push_back({std::string(line.substr(start, i - start)), number});
  }
  return words;
}

/*---- voices ----*/

bool ParseVoice(const std::vector<Word>& w, bool kit, MusVoice* v, std::string* error) {
  const int line = w[0].line;
  if (w.size() < 2) return Fail(error, line, w[0].text + " needs a name");
  v->name = w[1].text;
  v->kit = kit;
  // Set before the keys are read, so that a gain key on the kit's line still overrides it.
  if (kit) v->gain = 0.5f;
  struct Key { const char* name; int count; std::vector<float*> into; };
  // Each key lists the fields its numbers go to, in the order they are written. The count must
  // match the number of pointers, since the loop below indexes by it.
  const Key keys[] = {
    {"width", 1, {&v->width}},       {"detune", 1, {&v->detune}},     {"fm", 3, {&v->fmRatio, &v->fmIndex, &v->fmDecay}},
    {"sub", 1, {&v->sub}},           {"noise", 1, {&v->noise}},       {"cutoff", 1, {&v->cutoff}},
    {"resonance", 1, {&v->resonance}}, {"fenv", 2, {&v->filterEnv, &v->filterDecay}},
    {"attack", 1, {&v->attack}},     {"decay", 1, {&v->decay}},       {"sustain", 1, {&v->sustain}},
    {"release", 1, {&v->release}},   {"gate", 1, {&v->gate}},         {"gain", 1, {&v->gain}},
    {"pan", 1, {&v->pan}},           {"reverb", 1, {&v->reverb}},     {"delay", 1, {&v->delay}},
    {"vibrato", 3, {&v->vibratoRate, &v->vibratoDepth, &v->vibratoOnset}}, {"swing", 1, {&v->swing}},
  };
  // i stands on a key in each round and moves past it and its values. A key given twice simply
  // overwrites the earlier value.
  for (size_t i = 2; i < w.size();) {
    const std::string& key = w[i].text;
    if (key == "wave") {
      if (i + 1 >= w.size()) return Fail(error, line, "wave needs a shape");
      const std::string& s = w[i + 1].text;
      if (s == "sine") v->wave = MUS_SINE;
      else if (s == "triangle") v->wave = MUS_TRIANGLE;
      else if (s == "saw") v->wave = MUS_SAW;
      else if (s == "square") v->wave = MUS_SQUARE;
      else if (s == "pulse") v->wave = MUS_PULSE;
      else return Fail(error, line, "wave must be sine, triangle, saw, square or pulse");
      i += 2;
      continue;
    }
    if (key == "unison") {
      if (i + 1 >= w.size() || !Number(w[i + 1].text, &v->unison) || v->unison < 1 || v->unison > 8)
        return Fail(error, line, "unison must be 1 to 8");
      i += 2;
      continue;
    }
    const Key* k = nullptr;
    for (const Key& c : keys)
      if (key == c.name) k = &c;
    if (!k) return Fail(error, line, "unknown voice key " + key);
    // The last number sits at i + count, which must still be inside the line: "fm 2 1.5" at the
    // end is one short of three.
    if (i + (size_t)k->count >= w.size())
      return Fail(error, line, key + " needs " + std::to_string(k->count) + " numbers");
    for (int n = 0; n < k->count; ++n)
      if (!Number(w[i + 1 + (size_t)n].text, k->into[(size_t)n]))
        return Fail(error, line, "\"" + w[i + 1 + (size_t)n].text + "\" is not a number");
    i += 1 + (size_t)k->count;
  }
  // The ranges are checked once all keys are in, so their order on the line does not matter.
  if (v->attack < 0 || v->decay < 0 || v->release < 0 || v->sustain < 0 || v->sustain > 1)
    return Fail(error, line, "envelope times must not be negative and sustain must be 0 to 1");
  if (v->gate <= 0 || v->gate > 1) return Fail(error, line, "gate must be above 0 and at most 1");
  if (v->resonance < 0 || v->resonance > 0.95f) return Fail(error, line, "resonance must be 0 to 0.95");
  if (v->pan < -1 || v->pan > 1) return Fail(error, line, "pan must be -1 to 1");
  if (v->width <= 0 || v->width >= 1) return Fail(error, line, "width must be between 0 and 1");
  if (v->swing < 0 || v->swing >= 1) return Fail(error, line, "swing must be 0 to below 1");
  return true;
}

// The index returned is what MusNote::voice stores, so voices must not be reordered once notes
// exist. Kits share this list and its names, hence a kit and a voice cannot have the same name.
int FindVoice(const MusScore& s, const std::string& name) {
  for (size_t i = 0; i < s.voices.size(); ++i)
    if (s.voices[i].name == name) return (int)i;
  return -1;
}

/*---- chords ----*/

struct Quality { const char* name; std::vector<int> steps; };
// Steps are semitones above the root; 14 is the ninth, an octave above the second. A quality is
// matched whole, so the order of the entries does not matter and a new chord needs only a new
// entry.
const Quality Qualities[] = {
  {"", {0, 4, 7}},          {"m", {0, 3, 7}},           {"5", {0, 7}},            {"6", {0, 4, 7, 9}},
  {"m6", {0, 3, 7, 9}},     {"7", {0, 4, 7, 10}},       {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},
  {"9", {0, 4, 7, 10, 14}}, {"maj9", {0, 4, 7, 11, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"add9", {0, 4, 7, 14}},
  {"madd9", {0, 3, 7, 14}}, {"sus2", {0, 2, 7}},        {"sus4", {0, 5, 7}},      {"7sus4", {0, 5, 7, 10}},
  {"dim", {0, 3, 6}},       {"m7b5", {0, 3, 6, 10}},    {"aug", {0, 4, 8}},
};

// Semitones above C for either case. The callers tell notes (small letters) from chords (capitals)
// themselves.
int Semitone(char letter) {
  switch (letter) {
    case 'c': case 'C': return 0;
    case 'd': case 'D': return 2;
    case 'e': case 'E': return 4;
    case 'f': case 'F': return 5;
    case 'g': case 'G': return 7;
    case 'a': case 'A': return 9;
    case 'b': case 'B': return 11;
    default: return -1;
  }
}

// Of the chord's inversions two octaves either way, the one nearest the
// chord before (the tones move least), kept around the part's octave.
std::vector<int> LeadChord(std::vector<int> chord, const std::vector<int>& before, int octave) {
  // The first chord of a part has nothing to follow and keeps its root position.
  if (before.empty() || chord.empty()) return chord;
  // The window runs from 5 semitones below the octave's C to 21 above it: 55 to 81 for octave 4.
  const int low = 12 * (octave + 1) - 5, high = 12 * (octave + 1) + 21;
  std::vector<int> best;
  double bestCost = 1e18;
  const size_t n = chord.size();
  for (size_t r = 0; r < n; ++r) {
    std::vector<int> inv = chord;
    // Raising the lowest r tones by an octave makes the r-th inversion; sorting puts the tones
    // back in rising order.
    for (size_t k = 0; k < r; ++k) inv[k] += 12;
    std::sort(inv.begin(), inv.end());
    for (int shift = -24; shift <= 24; shift += 12) {
      std::vector<int> c = inv;
      for (int& p : c) p += shift;
      // The distance is summed both ways, so that a tone of the old chord with no near partner
      // counts too. After C (60 64 67), Am as 57 60 64 costs 3 + 3 = 6 and as 60 64 69 costs 2 + 2
      // = 4, so the latter wins.
      double cost = 0;
      for (int p : c) {
        int d = 1000;
        for (int q : before) d = std::min(d, std::abs(p - q));
        cost += d;
      }
      for (int q : before) {
        int d = 1000;
        for (int p : c) d = std::min(d, std::abs(p - q));
        cost += d;
      }
      // A penalty and not a ban, so some voicing is always found even when none fits the window.
      if (c.front() < low || c.back() > high) cost += 100;
      // Neighbours a semitone apart make a cluster that grinds (the seventh
      // against the root of a major seventh chord): such a voicing is avoided.
      for (size_t k = 1; k < c.size(); ++k)
        if (c[k] - c[k - 1] == 1) cost += 30;
      // With equal costs the voicing tried first stays, which keeps the result the same from run
      // to run.
      if (cost < bestCost) {
        bestCost = cost;
        best = c;
      }
    }
  }
  return best;
}

/*---- parts ----*/

struct PartState {
  const MusScore* score = nullptr;
  int voice = 0;
  int octave = 4;
  double pos = 0;
  double length = 1;
  // Indexes and not pointers, because notes grows and may move its elements.
  std::vector<size_t> last;     // the notes a '_' holds on
  std::vector<int> chord;       // the voicing of the chord before
  std::vector<MusNote> notes;
};

bool Expand(const std::vector<Word>& words, int transpose, int depth, const std::map<std::string, Block>& patterns,
            PartState* st, std::string* error);

// A word's suffixes: ":beats", "~N[u|d|ud]", "@loudness", in that order.
struct Suffix {
  double length = 0;   // 0: unchanged
  int arp = 0;
  std::string arpWay = "u";
  float velocity = 1;
};

bool SplitSuffix(const Word& w, std::string* base, Suffix* sfx, std::string* error) {
  const std::string& t = w.text;
  const size_t colon = t.find(':'), tilde = t.find('~'), at = t.find('@');
  const size_t end = std::min({colon, tilde, at});
  *base = t.substr(0, end);
  if (at != std::string::npos) {
    if (!Number(std::string_view(t).substr(at + 1), &sfx->velocity) || sfx->velocity < 0 || sfx->velocity > 1)
      return Fail(error, w.line, "\"" + t + "\": loudness must be 0 to 1");
  }
  if (tilde != std::string::npos) {
    std::string a = t.substr(tilde + 1, (at == std::string::npos ? t.size() : at) - tilde - 1);
    size_t digits = 0;
    while (digits < a.size() && a[digits] >= '0' && a[digits] <= '9') digits++;
    if (digits == 0 || !Number(std::string_view(a).substr(0, digits), &sfx->arp) || sfx->arp < 1 || sfx->arp > 16)
      return Fail(error, w.line, "\"" + t + "\": a broken chord needs 1 to 16 notes a beat");
    sfx->arpWay = a.substr(digits);
    if (sfx->arpWay.empty()) sfx->arpWay = "u";
    if (sfx->arpWay != "u" && sfx->arpWay != "d" && sfx->arpWay != "ud")
      return Fail(error, w.line, "\"" + t + "\": a broken chord goes u, d or ud");
  }
  if (colon != std::string::npos) {
    // The length ends at the next mark, '~' or '@', or at the end of the word.
    const size_t stop = std::min(tilde, at);
    const std::string len = t.substr(colon + 1, (stop == std::string::npos ? t.size() : stop) - colon - 1);
    if (!Beats(len, &sfx->length)) return Fail(error, w.line, "\"" + t + "\": the length must be beats above 0");
  }
  return true;
}

void AddNote(PartState* st, double start, double length, int pitch, float velocity) {
  st->notes.push_back({st->voice, start, length, pitch, velocity});
}

bool Sound(const Word& w, const std::string& base, const Suffix& sfx, int transpose, PartState* st,
           std::string* error) {
  std::vector<int> tones;
  bool chordSymbol = false;
  // A capital means a chord symbol and a small letter a note, so "A5" is a chord of root and fifth
  // while "a5" is a single note. Expand has already refused an empty base.
  if (base[0] >= 'A' && base[0] <= 'G') {
    tones = MUSR_Chord(base, st->octave);
    if (tones.empty()) return Fail(error, w.line, "\"" + w.text + "\" is no chord");
    chordSymbol = true;
  } else {
    size_t from = 0;
    // Takes the names between the '+' signs one by one. An empty piece, as in "c4+", is no note
    // and fails the word.
    while (from <= base.size()) {
      const size_t plus = base.find('+', from);
      const std::string one = base.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
      const int p = MUSR_NoteNumber(one);
      if (p < 0) return Fail(error, w.line, "\"" + w.text + "\" is no note");
      tones.push_back(p);
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
  }
  for (int& p : tones) p += transpose;
  std::sort(tones.begin(), tones.end());
  if (chordSymbol) {
    // The transposition is already in the tones, so the voicing kept for the next chord is the one
    // that sounds. Single notes and rests leave that memory alone.
    tones = LeadChord(tones, st->chord, st->octave);
    st->chord = tones;
  }
  // Tested after LeadChord, since the voicing can move tones by octaves.
  for (int p : tones)
    if (p < 12 || p > 120) return Fail(error, w.line, "\"" + w.text + "\" is out of range");
  st->last.clear();
  if (sfx.arp) {
    std::vector<int> order = tones;
    if (sfx.arpWay == "d") std::reverse(order.begin(), order.end());
    // Adds the inner tones on the way down without repeating top or bottom: tones 0 1 2 give 0 1 2
    // 1, which then cycles evenly. One or two tones add nothing.
    if (sfx.arpWay == "ud")
      for (size_t k = tones.size() - 1; k-- > 1;) order.push_back(tones[k]);
    const double step = 1.0 / sfx.arp;
    // Length 2 with ~4 gives steps of 0.25 and 8 notes. Length 0.5 with ~3 would need 1.5 notes; 2
    // is tried, misses the length and is refused.
    const long count = std::lround(st->length / step);
    if (std::fabs(count * step - st->length) > BEAT_EPSILON)
      return Fail(error, w.line, "\"" + w.text + "\": the length is no whole number of broken-chord notes");
    for (long k = 0; k < count; ++k) {
      // Only the latest note is kept, so a '_' after a broken chord lengthens its final note
      // alone.
      st->last = {st->notes.size()};
      AddNote(st, st->pos + k * step, step, order[(size_t)k % order.size()], sfx.velocity);
    }
  } else {
    for (int p : tones) {
      st->last.push_back(st->notes.size());
      AddNote(st, st->pos, st->length, p, sfx.velocity);
    }
  }
  st->pos += st->length;
  return true;
}

// Walks the words and moves st along. Patterns recurse with the same st, so position, length, held
// notes and the last chord carry on into a pattern and out of it again.
bool Expand(const std::vector<Word>& words, int transpose, int depth, const std::map<std::string, Block>& patterns,
            PartState* st, std::string* error) {
  const double bar = st->score->beatsPerBar;
  for (const Word& w : words) {
    const std::string& t = w.text;
    if (t == "|") {
      const double inBar = std::fmod(st->pos, bar);
      // Rounding may leave the position just above or just below a bar, so the remainder is
      // accepted near 0 and near a full bar.
      if (inBar > BEAT_EPSILON && bar - inBar > BEAT_EPSILON) {
        char at[32];
        std::snprintf(at, sizeof at, "%g", st->pos);
        return Fail(error, w.line, std::string("bar line at beat ") + at + ", not on a bar");
      }
      continue;
    }
    if (t[0] == '$') {
      // $name, then "*count" and "^semitones" in either order.
      const size_t end = t.find_first_of("*^", 1);
      const std::string name = t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      int times = 1, shift = 0;
      // Each round reads from one mark up to the next: "$riff*3^5" first gives 3 repeats, then a
      // shift of 5 semitones.
      for (size_t at = end; at != std::string::npos;) {
        const size_t next = t.find_first_of("*^", at + 1);
        const std::string_view value = std::string_view(t).substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (t[at] == '*' && (!Number(value, &times) || times < 1))
          return Fail(error, w.line, "\"" + t + "\": * needs a count");
        if (t[at] == '^' && !Number(value, &shift)) return Fail(error, w.line, "\"" + t + "\": ^ needs semitones");
        at = next;
      }
      auto it = patterns.find(name);
      if (it == patterns.end()) return Fail(error, w.line, "no pattern " + name);
      if (depth >= MAX_PATTERN_DEPTH) return Fail(error, w.line, "patterns nest too deep at " + name);
      // Shifts add up through nested patterns: ^5 inside a pattern called with ^7 sounds 12
      // semitones higher.
      for (int k = 0; k < times; ++k)
        if (!Expand(it->second.words, transpose + shift, depth + 1, patterns, st, error)) return false;
      continue;
    }
    std::string base;
    Suffix sfx;
    if (!SplitSuffix(w, &base, &sfx, error)) return false;
    // The length stays for the words that follow, whereas loudness and chord breaking start afresh
    // with each Suffix.
    if (sfx.length > 0) st->length = sfx.length;
    if (base.empty()) return Fail(error, w.line, "\"" + t + "\" has no note");
    if (base == "r") {
      st->pos += st->length;
      st->last.clear();
    } else if (base == "_") {
      // The held notes are gone after a rest, so "c4 r _" is refused. A second '_' lengthens the
      // same notes again.
      if (st->last.empty()) return Fail(error, w.line, "_ holds nothing");
      for (size_t i : st->last) st->notes[i].length += st->length;
      st->pos += st->length;
    } else if (!Sound(w, base, sfx, transpose, st, error)) {
      return false;
    }
  }
  return true;
}

// Repeats a part's notes over the whole loop; its length must divide the loop's.
bool Repeat(MusScore* score, const std::vector<MusNote>& notes, double length, int line, const std::string& what,
            std::string* error) {
  const double loop = score->LoopBeats();
  const double times = loop / length;
  // With a loop of 32 beats, 8 beats fit 4 times, while 5 beats or a part longer than the loop are
  // refused. A part without any length ends here too.
  if (length <= BEAT_EPSILON || std::fabs(times - std::round(times)) > 1e-6) {
    char text[96];
    std::snprintf(text, sizeof text, " lasts %g beats, which does not divide the loop's %g", length, loop);
    return Fail(error, line, what + text);
  }
  for (long k = 0; k < std::lround(times); ++k)
    for (MusNote n : notes) {
      n.start += k * length;
      score->notes.push_back(n);
    }
  return true;
}

bool DrumNumber(const std::string& name, int* drum) {
  // The position in this list becomes the note's pitch, so the names must follow the order of
  // MusDrum.
  static const char* const names[MUS_DRUM_COUNT] = {"kick", "snare", "clap", "rim", "hat", "open",
                                                    "shaker", "tomlo", "tomhi", "ride", "crash"};
  for (int i = 0; i < MUS_DRUM_COUNT; ++i)
    if (name == names[i]) return (*drum = i), true;
  return false;
}

bool Drums(const Block& b, int kit, MusScore* score, std::string* error) {
  const MusVoice& v = score->voices[(size_t)kit];
  for (const std::vector<Word>& row : b.rows) {
    const int line = row[0].line;
    int drum = 0;
    if (!DrumNumber(row[0].text, &drum)) return Fail(error, line, "no drum " + row[0].text);
    std::string cells;
    // Blanks between steps vanish, so "X... x..." is one bar of eight steps; only '|' divides
    // bars.
    for (size_t i = 1; i < row.size(); ++i) cells += row[i].text;
    std::vector<std::string> bars;
    std::string current;
    // The added '|' closes the last bar. Empty bars are passed over, so a '|' at either end of a
    // row does no harm.
    for (char c : cells + "|") {
      if (c != '|') {
        current += c;
        continue;
      }
      if (current.empty()) continue;
      if (current == "%") {
        if (bars.empty()) return Fail(error, line, "% repeats no bar");
        current = bars.back();
      }
      bars.push_back(current);
      current.clear();
    }
    if (bars.empty()) return Fail(error, line, row[0].text + " has no steps");
    std::vector<MusNote> hits;
    for (size_t k = 0; k < bars.size(); ++k) {
      const std::string& cellsOfBar = bars[k];
      const double step = (double)score->beatsPerBar / (double)cellsOfBar.size();
      // Swing applies only when each beat has an even number of steps: in 4/4 that is 8 or 16
      // steps, but not 12, which are triplets.
      const bool pairs = cellsOfBar.size() % ((size_t)score->beatsPerBar * 2) == 0;
      for (size_t j = 0; j < cellsOfBar.size(); ++j) {
        const char c = cellsOfBar[j];
        float velocity = 0;
        if (c == 'X') velocity = 1.0f;
        else if (c == 'x') velocity = 0.75f;
        else if (c == 'o') velocity = 0.4f;
        else if (c != '.') return Fail(error, line, std::string("a step must be X, x, o or ., not ") + c);
        if (velocity == 0) continue;
        double at = (double)k * score->beatsPerBar + (double)j * step;
        // With 16 steps in 4/4 and swing 0.2, the second step moves from beat 0.25 to 0.30.
        if (pairs && j % 2 == 1) at += v.swing * step;
        hits.push_back({kit, at, step, drum, velocity});
      }
    }
    // Each row is repeated by itself, so a one-bar hat can run beside a four-bar kick in the same
    // grid.
    if (!Repeat(score, hits, (double)bars.size() * score->beatsPerBar, line, "drum row " + row[0].text, error))
      return false;
  }
  return true;
}

}  // namespace

int MUSR_NoteNumber(std::string_view w) {
  if (w.size() < 2) return -1;
  const int semitone = Semitone(w[0]);
  // Capitals are turned away here, as they belong to chord symbols.
  if (semitone < 0 || w[0] < 'a') return -1;
  size_t i = 1;
  int accidental = 0;
  if (w[i] == '#') accidental = 1, i++;
  else if (w[i] == 'b' && i + 1 < w.size()) accidental = -1, i++;
  // Exactly one octave digit must be left. "bb3" has semitone 11 and a flat, so 12 * 4 + 11 - 1 =
  // 58.
  if (i + 1 != w.size() || w[i] < '0' || w[i] > '9') return -1;
  return 12 * (w[i] - '0' + 1) + semitone + accidental;
}

std::vector<int> MUSR_Chord(std::string_view symbol, int octave) {
  if (symbol.empty() || symbol[0] < 'A' || symbol[0] > 'G') return {};
  int root = Semitone(symbol[0]);
  size_t i = 1;
  if (i < symbol.size() && symbol[i] == '#') root++, i++;
  else if (i < symbol.size() && symbol[i] == 'b') root--, i++;
  // What follows the root and its accidental must be a quality from the table as a whole;
  // otherwise the result is empty. A 'b' right after the letter is always read as a flat.
  const std::string_view quality = symbol.substr(i);
  for (const Quality& q : Qualities) {
    if (quality != q.name) continue;
    std::vector<int> notes;
    for (int s : q.steps) notes.push_back(12 * (octave + 1) + root + s);
    return notes;
  }
  return {};
}

bool MUSR_Parse(std::string_view text, MusScore* score, std::string* error) {
  *score = MusScore{};
  std::map<std::string, Block> patterns;
  std::vector<Block> blocks;
  Block* open = nullptr;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::vector<Word> w = SplitLine(text.substr(0, end), number);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (w.empty()) continue;
    // Command words are tested before block content, so they are recognised inside an open block
    // too. Settings such as tempo leave that block open; a voice or kit line closes it.
    const std::string& c = w[0].text;
    auto one = [&](auto* into, const char* what) {
      if (w.size() != 2 || !Number(w[1].text, into)) return Fail(error, number, c + " needs " + what);
      return true;
    };
    if (c == "tempo") {
      if (!one(&score->tempo, "a number")) return false;
      if (score->tempo < 20 || score->tempo > 300) return Fail(error, number, "tempo must be 20 to 300");
    } else if (c == "bar") {
      if (!one(&score->beatsPerBar, "a whole number")) return false;
      if (score->beatsPerBar < 1 || score->beatsPerBar > 16) return Fail(error, number, "bar must be 1 to 16 beats");
    } else if (c == "bars") {
      if (!one(&score->bars, "a whole number")) return false;
      if (score->bars < 1 || score->bars > 256) return Fail(error, number, "bars must be 1 to 256");
    } else if (c == "level") {
      if (!one(&score->level, "dB")) return false;
      if (score->level > -3 || score->level < -40) return Fail(error, number, "level must be -40 to -3 dB");
    } else if (c == "reverb") {
      if (w.size() != 3 || !Number(w[1].text, &score->roomSize) || !Number(w[2].text, &score->damping) ||
          score->roomSize < 0 || score->roomSize > 1 || score->damping < 0 || score->damping > 1)
        return Fail(error, number, "reverb needs a room size and a damping of 0 to 1");
    } else if (c == "delay") {
      if (w.size() != 3 || !Beats(w[1].text, &score->delayBeats) || !Number(w[2].text, &score->delayFeedback) ||
          score->delayFeedback < 0 || score->delayFeedback > 0.6f)
        return Fail(error, number, "delay needs beats and a feedback of 0 to 0.6");
    } else if (c == "voice" || c == "kit") {
      MusVoice v;
      if (!ParseVoice(w, c == "kit", &v, error)) return false;
      if (FindVoice(*score, v.name) >= 0) return Fail(error, number, "a second voice " + v.name);
      score->voices.push_back(v);
      open = nullptr;
    } else if (c == "pattern" || c == "part" || c == "drums") {
      if (w.size() < 2) return Fail(error, number, c + " needs a name");
      Block b;
      b.kind = c == "pattern" ? Block::PATTERN : c == "part" ? Block::PART : Block::DRUMS;
      b.name = w[1].text;
      b.line = number;
      for (size_t i = 2; i < w.size(); i += 2) {
        if (w[i].text != "octave" || i + 1 >= w.size() || !Number(w[i + 1].text, &b.octave) || b.octave < 0 ||
            b.octave > 8)
          return Fail(error, number, "after the name only \"octave N\" may follow");
      }
      if (b.kind == Block::PATTERN) {
        if (patterns.count(b.name)) return Fail(error, number, "a second pattern " + b.name);
        // Elements of a std::map stay where they are, so the pointer holds while further patterns
        // are added.
        open = &(patterns[b.name] = b);
      } else {
        blocks.push_back(b);
        // A later push_back may move the blocks, but open is set anew right after it, so the old
        // pointer is not used again.
        open = &blocks.back();
      }
    } else if (open && open->kind == Block::DRUMS) {
      open->rows.push_back(w);
    } else if (open) {
      open->words.insert(open->words.end(), w.begin(), w.end());
    } else {
      return Fail(error, number, "unknown command " + c);
    }
  }
  // By now bar and bars are final, so they may stand anywhere in the text, even below the parts
  // whose repeats depend on them.
  for (const Block& b : blocks) {
    const int v = FindVoice(*score, b.name);
    if (v < 0) return Fail(error, b.line, "no voice " + b.name);
    // Drums need a kit and parts need a voice, because a kit's pitch is a drum number and not a
    // note.
    if ((b.kind == Block::DRUMS) != score->voices[(size_t)v].kit)
      return Fail(error, b.line, b.kind == Block::DRUMS ? b.name + " is no kit" : b.name + " is a kit: use drums");
    if (b.kind == Block::DRUMS) {
      if (!Drums(b, v, score, error)) return false;
      continue;
    }
    PartState st;
    st.score = score;
    st.voice = v;
    st.octave = b.octave;
    if (!Expand(b.words, 0, 0, patterns, &st, error)) return false;
    if (!Repeat(score, st.notes, st.pos, b.line, "part " + b.name, error)) return false;
  }
  // Parts were appended one after the other, so their times are mixed. The stable sort keeps notes
  // that start together in the order of their blocks.
  std::stable_sort(score->notes.begin(), score->notes.end(),
                   [](const MusNote& a, const MusNote& b) { return a.start < b.start; });
  return true;
}
