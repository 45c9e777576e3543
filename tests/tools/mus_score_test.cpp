// The music notation: notes, lengths, chords and their voicing, broken
// chords, holds, patterns, bar checks, drum grids with swing, parts repeated
// over the loop, and mistakes refused with their line.
#include "tools/lib/mus_score.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const Head = "tempo 120\nbar 4\nbars 2\nvoice v wave saw\nkit k swing 0.5\n";

// Head's voice v is number 0 and its kit k is number 1; voices that a body adds follow from 2.
MusScore Parse(const std::string& body) {
  MusScore s;
  std::string error;
  EXPECT_TRUE(MUSR_Parse(std::string(Head) + body, &s, &error)) << error;
  return s;
}

std::string Refusal(const std::string& text) {
  MusScore s;
  std::string error;
  EXPECT_FALSE(MUSR_Parse(text, &s, &error)) << text;
  return error;
}

// Leaves the voice out, so a test that cares about it reads the score's own notes.
struct N {
  double start, length;
  int pitch;
  float velocity;
};
std::vector<N> Notes(const MusScore& s) {
  std::vector<N> v;
  for (const MusNote& n : s.notes) v.push_back({n.start, n.length, n.pitch, n.velocity});
  return v;
}
// Times get a little slack because lengths such as 1/3 of a beat have no exact binary value; pitch
// and velocity must match exactly. It stands in the same namespace as N so that the comparison of
// two vectors finds it.
bool operator==(const N& a, const N& b) {
  return std::abs(a.start - b.start) < 1e-9 && std::abs(a.length - b.length) < 1e-9 && a.pitch == b.pitch &&
         a.velocity == b.velocity;
}
// Lets gtest print readable notes when a comparison fails.
std::ostream& operator<<(std::ostream& o, const N& n) {
  return o << "{" << n.start << " " << n.length << " " << n.pitch << " " << n.velocity << "}";
}

TEST(MusScore, NoteNamesAndChordSymbols) {
  // c4 is 60 and an octave is 12, so c0 is 60 - 48 = 12 and g9 is 12 + 108 + 7 = 127. In bb3 the
  // first b is the note and the second the flat. -1 means that the word is no note, as for a
  // capital letter or a missing octave.
  const struct { const char* word; int pitch; } notes[] = {
      {"c4", 60}, {"a4", 69}, {"f#5", 78}, {"bb3", 58}, {"b3", 59}, {"eb4", 63}, {"c0", 12}, {"g9", 127},
      {"h4", -1}, {"C4", -1}, {"c", -1},   {"c45", -1}, {"c#", -1}, {"", -1},
  };
  for (const auto& n : notes) EXPECT_EQ(MUSR_NoteNumber(n.word), n.pitch) << n.word;
  // The second argument is the octave of the root: a3 is 57, and the minor seventh chord adds 3, 7
  // and 10 to it.
  EXPECT_EQ(MUSR_Chord("Am7", 3), (std::vector<int>{57, 60, 64, 67}));
  EXPECT_EQ(MUSR_Chord("F#m7b5", 3), (std::vector<int>{54, 57, 60, 64}));
  EXPECT_EQ(MUSR_Chord("Bbmaj7", 2), (std::vector<int>{46, 50, 53, 57}));
  EXPECT_EQ(MUSR_Chord("G7sus4", 4), (std::vector<int>{67, 72, 74, 77}));
  EXPECT_EQ(MUSR_Chord("C", 4), (std::vector<int>{60, 64, 67}));
  // An empty list is how an unknown symbol or a small root letter is refused.
  EXPECT_TRUE(MUSR_Chord("Cmaj13", 4).empty());
  EXPECT_TRUE(MUSR_Chord("am", 4).empty());
}

TEST(MusScore, LengthsCarryOnAndRestsHoldsAndLoudnessWork) {
  // A note without a length takes the one before it, so d4 lasts 2 beats and f4 half a beat. The
  // rest fills beat 5 to 6, and the hold brings g4 from 1/3 to a full beat, which puts a4 at 7.
  const MusScore s = Parse("part v\n c4:2 d4 | e4:.5 f4 r:1 g4:1/3 _:2/3 a4:1@.25\n");
  EXPECT_EQ(Notes(s), (std::vector<N>{{0, 2, 60, 1}, {2, 2, 62, 1}, {4, .5, 64, 1}, {4.5, .5, 65, 1},
                                      {6, 1, 67, 1}, {7, 1, 69, .25f}}));
}

TEST(MusScore, AHoldLengthensTheNotesBeforeIt) {
  // The hold adds its 3 beats to both notes of the c4+e4 before it, 1 + 3 = 4.
  const MusScore s = Parse("part v\n c4+e4:1@.5 _:3 | g4:4 |\n");
  EXPECT_EQ(Notes(s), (std::vector<N>{{0, 4, 60, .5f}, {0, 4, 64, .5f}, {4, 4, 67, 1}}));
}

TEST(MusScore, ChordsAreLedSmoothlyFromTheOneBefore) {
  const MusScore s = Parse("part v octave 4\n C:2 F:2 | G:2 C:2 |\n");
  std::vector<std::vector<int>> chords;
  for (const MusNote& n : s.notes) {
    // Notes come in time order, so a new start time opens a new chord. The pointer difference is
    // the note's place in the list, and testing for empty first keeps the first note from reading
    // the place before it.
    if (chords.empty() || n.start != s.notes[&n - &s.notes[0] - 1].start) chords.emplace_back();
    chords.back().push_back(n.pitch);
  }
  ASSERT_EQ(chords.size(), 4u);
  EXPECT_EQ(chords[0], (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(chords[1], (std::vector<int>{60, 65, 69})) << "F over the held C: the second inversion";
  // From 60 65 69 the tones move by only 1, 3 and 2; G in root position would be a leap up to 67
  // 71 74.
  EXPECT_EQ(chords[2], (std::vector<int>{59, 62, 67}));
  EXPECT_EQ(chords[3], (std::vector<int>{60, 64, 67}));
  // No voicing puts two tones a semitone apart (the seventh of Cmaj7 against its root).
  const MusScore m = Parse("part v octave 4\n Fmaj7:2 Cmaj7:2 | Gmaj7:2 Cmaj7:2 |\n");
  // Comparing neighbours is enough because a chord's notes are listed from low to high, as in the
  // chords above.
  for (size_t i = 1; i < m.notes.size(); ++i) {
    if (m.notes[i].start == m.notes[i - 1].start) {
      EXPECT_NE(m.notes[i].pitch - m.notes[i - 1].pitch, 1) << i;
    }
  }
}

TEST(MusScore, BrokenChordsGoUpDownOrBoth) {
  // ~2 plays two notes a beat, so a chord of 2 beats gives four notes of half a beat. Up and down
  // start over after three tones, while ud turns round without striking the top one twice.
  const struct { const char* way; std::vector<int> pitches; } cases[] = {
      {"~2", {60, 64, 67, 60}},
      {"~2d", {67, 64, 60, 67}},
      {"~2ud", {60, 64, 67, 64}},
  };
  for (const auto& c : cases) {
    const MusScore s = Parse(std::string("part v\n c4+e4+g4:2") + c.way + "@.5 r:6\n");
    std::vector<int> got;
    for (const MusNote& n : s.notes) {
      if (n.start >= 2) break;
      got.push_back(n.pitch);
      EXPECT_EQ(n.length, 0.5);
      EXPECT_EQ(n.velocity, 0.5f);
    }
    EXPECT_EQ(got, c.pitches) << c.way;
  }
}

TEST(MusScore, PatternsRepeatTransposeAndPartsFillTheLoop) {
  // $up gives 60 62. $up^2*3 raises the pattern by two semitones and plays it three times, so 62
  // 64 comes three times and the part fills its 8 beats.
  const MusScore s = Parse("pattern up\n c4:1 d4\npart v\n $up $up^2*3\n");
  std::vector<int> pitches;
  for (const MusNote& n : s.notes) pitches.push_back(n.pitch);
  EXPECT_EQ(pitches, (std::vector<int>{60, 62, 62, 64, 62, 64, 62, 64}));
  // A part of one bar plays in both bars of the loop.
  const MusScore twice = Parse("part v\n c4:4\n");
  EXPECT_EQ(Notes(twice), (std::vector<N>{{0, 4, 60, 1}, {4, 4, 60, 1}}));
}

TEST(MusScore, DrumGridsWithBarsRepeatsAndSwing) {
  // % plays the bar before it again. The hat's x is step 10 of sixteen, counted from 0, so it
  // falls at 10 * 0.25 = 2.5, and since the row is one bar long it comes again at 6.5. X, x and o
  // are loudness 1, 0.75 and 0.4.
  const MusScore s = Parse("drums k\n kick X.x.o... | %\n hat ........ ..x.....\n");
  std::vector<N> kick, hat;
  // A drum note carries the number of its drum in pitch, which is how the two rows are told apart
  // again.
  for (const MusNote& n : s.notes) (n.pitch == MUS_KICK ? kick : hat).push_back({n.start, n.length, n.pitch, n.velocity});
  // Eight steps a bar are eighths: every second is half a step late.
  EXPECT_EQ(kick, (std::vector<N>{{0, .5, MUS_KICK, 1}, {1, .5, MUS_KICK, .75f}, {2, .5, MUS_KICK, .4f},
                                  {4, .5, MUS_KICK, 1}, {5, .5, MUS_KICK, .75f}, {6, .5, MUS_KICK, .4f}}));
  // A row's words join: the hat is one bar of sixteen steps.
  EXPECT_EQ(hat, (std::vector<N>{{2.5, .25, MUS_HAT, .75f}, {6.5, .25, MUS_HAT, .75f}}));
}

TEST(MusScore, NotesComeInTimeOrderWithTheirVoice) {
  const MusScore s = Parse("voice w\npart w\n c5:8\npart v\n c4:1 r:3 d4:4\n");
  ASSERT_EQ(s.voices.size(), 3u);
  double last = 0;
  for (const MusNote& n : s.notes) {
    EXPECT_GE(n.start, last);
    last = n.start;
  }
  EXPECT_EQ(s.notes[0].voice, 2) << "at the same time the part written first comes first";
  EXPECT_EQ(s.notes[0].pitch, 72);
  EXPECT_EQ(s.notes[1].voice, 0);
  // Two bars of four beats. At 120 beats a minute a beat lasts half a second, so the 8 beats take
  // 4 seconds.
  EXPECT_EQ(s.LoopBeats(), 8);
  EXPECT_DOUBLE_EQ(s.Seconds(8), 4);
}

TEST(MusScore, VoiceKeysAreRead) {
  const MusScore s = Parse(
      "voice x wave pulse width 0.3 unison 3 detune 12 fm 2 1.5 0.2 sub 0.4 noise 0.1 cutoff 900 resonance 0.5 "
      "fenv 2000 0.1 attack 0.01 decay 0.4 sustain 0.6 release 0.3 gate 0.8 gain 0.2 pan -0.5 reverb 0.3 delay 0.2 "
      "vibrato 5 0.1 0.4\n");
  // The voice written last is last in the list, behind the two of Head. A key with several numbers
  // fills several fields: fm 2 1.5 0.2 puts 2 into fmRatio and 0.2 into fmDecay.
  const MusVoice& v = s.voices.back();
  EXPECT_EQ(v.wave, MUS_PULSE);
  EXPECT_EQ(v.width, 0.3f);
  EXPECT_EQ(v.unison, 3);
  EXPECT_EQ(v.fmRatio, 2.0f);
  EXPECT_EQ(v.fmDecay, 0.2f);
  EXPECT_EQ(v.filterEnv, 2000.0f);
  EXPECT_EQ(v.filterDecay, 0.1f);
  EXPECT_EQ(v.gate, 0.8f);
  EXPECT_EQ(v.pan, -0.5f);
  EXPECT_EQ(v.vibratoOnset, 0.4f);
  EXPECT_TRUE(s.voices[1].kit);
  EXPECT_EQ(s.voices[1].swing, 0.5f);
}

TEST(MusScore, MistakesAreRefusedWithTheirLine) {
  const std::string h = Head;   // five lines
  // A part's length is known only at its end and is charged to the line that opens the part, while
  // a drum row is charged to its own line. C:.5~3 fails because half a beat at three notes a beat
  // would be one and a half notes.
  const struct { std::string text; std::string error; } cases[] = {
      {h + "part v\n c4:3 |\n", "line 7: bar line at beat 3, not on a bar"},
      {h + "part v\n c4:3\n", "line 6: part v lasts 3 beats, which does not divide the loop's 8"},
      {h + "part v\n c4:4 x4:4\n", "line 7: \"x4:4\" is no note"},
      {h + "part v\n Cmaj13:8\n", "line 7: \"Cmaj13:8\" is no chord"},
      {h + "part v\n r:4 _:4\n", "line 7: _ holds nothing"},
      {h + "part v\n c4:0\n", "line 7: \"c4:0\": the length must be beats above 0"},
      {h + "part v\n c4:8@2\n", "line 7: \"c4:8@2\": loudness must be 0 to 1"},
      {h + "part v\n C:.5~3\n r:7.5\n", "line 7: \"C:.5~3\": the length is no whole number of broken-chord notes"},
      {h + "part v\n $nothing\n", "line 7: no pattern nothing"},
      {h + "pattern a\n $a\npart v\n $a\n", "line 7: patterns nest too deep at a"},
      {h + "part nobody\n c4:8\n", "line 6: no voice nobody"},
      {h + "part k\n c4:8\n", "line 6: k is a kit: use drums"},
      {h + "drums v\n kick X\n", "line 6: v is no kit"},
      {h + "drums k\n cowbell X\n", "line 7: no drum cowbell"},
      {h + "drums k\n kick X?\n", "line 7: a step must be X, x, o or ., not ?"},
      {h + "drums k\n kick % | X\n", "line 7: % repeats no bar"},
      {h + "drums k\n kick X | X | X\n", "line 7: drum row kick lasts 12 beats, which does not divide the loop's 8"},
      {h + "voice v wave sine\n", "line 6: a second voice v"},
      {h + "voice w wave noise\n", "line 6: wave must be sine, triangle, saw, square or pulse"},
      {h + "voice w fm 1 2\n", "line 6: fm needs 3 numbers"},
      {h + "voice w sustain 2\n", "line 6: envelope times must not be negative and sustain must be 0 to 1"},
      {h + "voice w glide 1\n", "line 6: unknown voice key glide"},
      {"tempo 10\n", "line 1: tempo must be 20 to 300"},
      {"tempo fast\n", "line 1: tempo needs a number"},
      {"delay 1 0.8\n", "line 1: delay needs beats and a feedback of 0 to 0.6"},
      {"level 0\n", "line 1: level must be -40 to -3 dB"},
      {"c4:1\n", "line 1: unknown command c4:1"},
      {"part v octave\n", "line 1: after the name only \"octave N\" may follow"},
  };
  // Compares the whole message, so a change of wording in the parser has to be made in the table
  // too.
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.text), c.error) << c.text;
}

}  // namespace
