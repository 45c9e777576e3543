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

/*---- helpers of the handlers ----*/

struct Colour;
uint8_t SCR_MaxColourByte(const Colour& c);   // the largest of red, green and blue

// The display flags by name (any case): the object bit, the template bit
// (0 for none) and true; false for a name that is no display flag.
bool SCR_DisplayFlag(const char* name, uint32_t* objectBit, uint32_t* templateBit);
// The walk modes' names; none for a mode without one.
const char* SCR_WalkModeName(int32_t mode);

// Commands whose handlers come with the object and world commands.
void COM_Pending();
