// Music written as text: the note data of the game's loops, read into a
// score of voices and timed notes for the synthesiser (mus_synth.h).
//
//   # a comment (a '#' that begins a word; f#4 is a note)
//   tempo 86                  quarter notes a minute
//   bar 4                     beats a bar
//   bars 8                    the loop's length; every part repeats to fill it
//   level -18                 loudness of the mix in dB (RMS)
//   reverb 0.8 0.35           room size and damping, 0..1
//   delay 0.75 0.3            echo time in beats and feedback (at most 0.6)
//   voice NAME key value ...  an instrument (keys below)
//   kit NAME gain G reverb R swing S     the drum kit
//   pattern NAME              the lines below are a named run of notes
//   part VOICE [octave N]     the lines below are the voice's notes
//   drums KIT                 the lines below are rows of a drum grid
//
// Notes of a part or pattern, one word each, taking the length of the last
// word that gave one:
//   c4 f#5 bb3               a note (octave 4 holds middle C)
//   c4+e4+g4                 notes sounding together
//   Am7 Fmaj7 G7sus4 C       a chord, voiced near the part's octave and led
//                            smoothly from the chord before
//   r                        a rest;  _  holds the notes before it on
//   :2 :.5 :1/3              a suffix: the length in beats
//   ~4 ~4d ~4ud              a suffix: the chord broken into 4 notes a beat,
//                            upwards, downwards or up and down
//   @0.6                     a suffix: the loudness of this word only
//   $name  $name*3  $name^5  a pattern, repeated, transposed in semitones
//   |                        a bar line: checked to fall on a bar
//
// A drum row names a drum (kick, snare, clap, rim, hat, open, shaker, tomlo,
// tomhi, ride, crash) and gives its steps bar by bar between '|': X loud,
// x normal, o soft, '.' nothing; '%' repeats the bar before. The steps of a
// bar share it evenly (16 for sixteenth notes in 4/4).
//
// Voice keys: wave sine|triangle|saw|square|pulse, width W (pulse), unison N,
// detune CENTS, fm RATIO INDEX DECAY, sub LEVEL, noise LEVEL, cutoff HZ,
// resonance R, fenv HZ DECAY, attack S, decay S, sustain L, release S, gate G,
// gain G, pan P, reverb SEND, delay SEND, vibrato RATE SEMITONES ONSET.
#pragma once
#include <string>
#include <string_view>
#include <vector>

enum MusWave { MUS_SINE, MUS_TRIANGLE, MUS_SAW, MUS_SQUARE, MUS_PULSE };

enum MusDrum {
  MUS_KICK, MUS_SNARE, MUS_CLAP, MUS_RIM, MUS_HAT, MUS_OPEN, MUS_SHAKER, MUS_TOMLO, MUS_TOMHI, MUS_RIDE,
  MUS_CRASH, MUS_DRUM_COUNT
};

struct MusVoice {
  std::string name;
  bool  kit = false;
  MusWave wave = MUS_SINE;
  float width = 0.5f;                      // pulse width
  int   unison = 1;
  float detune = 0;                        // cents between the outer unison voices
  float fmRatio = 0, fmIndex = 0, fmDecay = 0;
  float sub = 0;                           // a sine an octave below
  float noise = 0;                         // breath
  float cutoff = 0;                        // Hz; 0: no filter
  float resonance = 0;                     // 0..0.95
  float filterEnv = 0, filterDecay = 0.2f; // Hz added at the start, falling away
  float attack = 0.005f, decay = 0.3f, sustain = 0.7f, release = 0.2f;
  float gate = 1;                          // share of a note's length it is held
  float gain = 0.3f, pan = 0, reverb = 0, delay = 0;
  float vibratoRate = 0, vibratoDepth = 0, vibratoOnset = 0;
  float swing = 0;                         // kits: every second step late by this share of a step
};

struct MusNote {
  int    voice;      // index into the score's voices
  double start;      // beats from the loop's start
  double length;     // beats
  int    pitch;      // MIDI note number, or a MusDrum for a kit
  float  velocity;   // 0..1
};

struct MusScore {
  double tempo = 120;
  int    beatsPerBar = 4;
  int    bars = 8;
  float  level = -18;
  float  roomSize = 0.75f, damping = 0.4f;
  double delayBeats = 0.75;
  float  delayFeedback = 0.3f;
  std::vector<MusVoice> voices;
  std::vector<MusNote> notes;   // every part already repeated over the whole loop

  double LoopBeats() const { return (double)beatsPerBar * bars; }
  double Seconds(double beats) const { return beats * 60.0 / tempo; }
};

// False with a message naming the line.
bool MUSR_Parse(std::string_view text, MusScore* score, std::string* error);

// "c4" -> 60, "f#5" -> 78, "bb3" -> 58; -1 when the word is no note.
int MUSR_NoteNumber(std::string_view word);
// The notes of a chord symbol with its root in the octave ("Am7", 3 -> 57 60 64 67); empty when it is none.
std::vector<int> MUSR_Chord(std::string_view symbol, int octave);
