// Scripted runs: the whole game driven frame by frame from a file of window
// messages, on a fixed frame time, so that a test (or a person chasing a
// fault) can play a flow from start-up to its end and look at the log, the
// game's state and the drawn frames afterwards.
//
//   ZEMBROLA_REPLAY=<file>   the events to play; input from the system is
//                            ignored meanwhile (the pointer too)
//   ZEMBROLA_FRAME_MS=<ms>   every frame takes exactly this long (1..100); a
//                            replay without it runs at 1000 / 60 ms
//   ZEMBROLA_REPLAY_DRAW=shots   only the frames that take a picture are
//                            drawn and shown; the others run whole
//
// One event a line, '#' starts a comment:   <frame> <event> [arguments]
// Frames count the frames run from 1; the events of a frame go to the window
// procedure in file order just before it runs. Events:
//   move X Y             the pointer to client pixel (X, Y)
//   point X Y Z          the pointer to where the world point is seen in the
//                        last frame drawn (the game's entry)
//   cell X Y Z           the pointer to a point of the block in that board
//                        cell where a pick finds that block and no other
//                        (the game's entry); the point becomes the anchor
//   glide DX DY DZ       the pointer to where the anchor moved by (DX, DY,
//                        DZ) is seen
//   over NAME            the pointer to the middle of the named element of
//                        the pages shown in the last frame (the game's entry)
//   await CONDITION      the script holds here (this and every later event
//                        moves on a frame at a time) until the game says the
//                        condition holds, a minute of frames at the most;
//                        later frame numbers count from the frame it held
//   ldown lup rdown rup mdown mup    a button at the pointer
//   wheel N              a wheel step up (N > 0) or down
//   keydown K  keyup K   a key: a virtual-key code (decimal or 0x hex), a
//                        letter or digit, or a name (SPACE RETURN ESCAPE TAB
//                        BACK LEFT RIGHT UP DOWN SHIFT CONTROL F1 .. F12)
//   key K                keydown K now and keyup K in the next frame
//   char C               a typed character: one printable character, or a
//                        UTF-16 unit as a number
//   shot FILE            after the frame: the back buffer as a PPM image
//   state FILE           after the frame: the game's state as text (the game's entry)
//   quit                 after the frame: the window closes
// A line that is not one of these is logged and skipped.
#pragma once
#include <cstdint>

// What a replay asks of the game, which registers it.
struct ReplayEntries {
  // Client pixels of a world point as the last frame showed it; false when
  // it lies behind the eye or there is no view yet.
  bool (*worldToPixel)(float x, float y, float z, int32_t* px, int32_t* py);
  bool (*capture)(const char* path);      // the back buffer of the frame being drawn
  bool (*writeState)(const char* path);   // the game's state as text
  // Client pixels of the middle of a named element shown; false when none is.
  bool (*elementToPixel)(const char* name, int32_t* px, int32_t* py);
  bool (*holds)(const char* condition);   // an await's condition, as the game reads it
  // A world point of the block in the cell that a pick there finds; false when none is.
  bool (*cellToPoint)(int32_t x, int32_t y, int32_t z, float* wx, float* wy, float* wz);
};
void REPLAY_SetEntries(const ReplayEntries& entries);

// Reads the environment and the event file, once (the start-up calls it
// before its first screen, the main loop again; later calls give the first
// one's answer). False when a file was named and could not be read
// (logged); the game then runs unscripted.
bool    REPLAY_Start();
bool    REPLAY_Active();
double  REPLAY_FrameMs();   // the fixed frame time; 0 when frames follow the clock
int32_t REPLAY_Frame();     // the frame running, or the last one run (0 before the first)

// The main loop's steps around one frame: the next frame's number and its
// events; then its state requests and its quit.
void REPLAY_BeforeFrame();
void REPLAY_AfterFrame();
// The game's step once the frame is drawn, before it is shown: its pictures.
void REPLAY_FrameDrawn();
// With ZEMBROLA_REPLAY_DRAW=shots a frame that takes no picture is run whole
// but reaches neither the device's drawing nor the screen: in software the
// drawing is most of a frame's cost, and nothing else looks at it.
bool REPLAY_FrameUnseen();

// Whether the message comes from the input that a replay replaces: keys,
// pointer, and the system's focus and window commands.
bool REPLAY_IsInput(uint32_t message);

// Parses one event line into the replay's list (tests); false for a line
// that is no event. Comments and blank lines give true and add nothing.
bool REPLAY_AddLine(const char* line);
void REPLAY_Reset();   // no events, no fixed time, frame 0, not active, the environment unread
int32_t REPLAY_EventCount();
