// The handlers of the script commands. Each runs after its statement's
// arguments have been parsed into the argument slots by its command row,
// and works on the current routine (SCR_Current) and the current object;
// it may move SCR_NextPosition, yield, end the routine or set its states.
// Sub-commands are chosen by the first letters of word 1; any other word 1
// does nothing.
#pragma once
#include <cstdint>

/*---- routine control ----*/

void COM_NULL();      // a fatal-marked log entry, then yields
void COM_ACTION();    // nothing
void COM_DEBUG();     // nothing (also INTREST and PLR)
void COM_EVENT();     // fires the event named word 1
void COM_ELSE();      // skips the next statement or block (also CLICKED)
void COM_GOTO();      // continues at the label word 1 and yields
void COM_RETURN();    // ends the routine
void COM_ROU();       // calls, jumps to, starts or stops a routine of the object's script
void COM_SLEEP();     // waits integer 1 frames
void COM_WAIT();      // waits float 1 seconds, or (0) for the last long action
void COM_ONE();       // ends the routine when another of its name runs
void COM_IF();        // runs or skips the next statement by a test of word 1 against float 1

/*---- the object as a record ----*/

void COM_ADD();       // adds to integer variable 1
void COM_SET();       // sets a timer, the mesh, a display flag or a script variable
void COM_ITEM();      // lowers or sets a named counter
void COM_KILL();      // kills the object, ends the routine, marks the template
void COM_LEECH();     // binds the object to another by the LEECH arguments
void COM_OBJ();       // chooses the object the routine's statements act on
void COM_AREA();      // requests, switches or joins areas

constexpr int32_t SCR_AREA_LIST = 30;   // areas one AREA SET names at most

/*---- motion, look, effects and sound ----*/

void COM_CAM();        // shakes or re-cuts the camera; always yields
void COM_DET();        // adds, sizes or removes the object's collision detector
void COM_FX();         // fades, the letterbox, flashes and streamers
void COM_ORIENT();     // turns the object toward a position source in the horizontal plane
void COM_PUP();        // the object's puppet: animations, blends, poses, attractors
void COM_RGB();        // adds, sets, subtracts or fades the object's colour
void COM_SCALE();      // sets or fades the object's scale
void COM_SCENE();      // starts, stops and steers cut-scenes
void COM_SOUND();      // plays, loops, fades and sets sounds (also SND)
void COM_SND();
void COM_SWAY();       // one step of a sway about the object's own axis
void COM_TRANS();      // resets, faces, places or turns the object
void COM_TRANSANIM();  // makes and sets transform animations
void COM_WALK();       // starts and sets the object's walk

/*---- helpers of the handlers ----*/

struct Colour;
uint8_t SCR_MaxColourByte(const Colour& c);   // the largest of red, green and blue

// The display flags by name (any case): the object bit, the template bit
// (0 for none) and true; false for a name that is no display flag.
bool SCR_DisplayFlag(const char* name, uint32_t* objectBit, uint32_t* templateBit);
// The walk modes' names; none for a mode without one.
const char* SCR_WalkModeName(int32_t mode);
// A float truncated toward zero, kept inside the integers (NaN gives 0).
int32_t SCR_Truncate(float f);

