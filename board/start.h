// Level start and restart: the board brought into the state a level begins
// in (play state reset, the level read by the kind of game, the room set up
// or the previous attempt's objects ended, the world reset, the blocks built
// from the level grid, the board scenery, the arcade start fill), the clear
// that ends every block, and the per-level play state reset.
#pragma once
#include <cstdint>

// What the level start asks of the room, the level catalogue and the game
// flow. The room's entries start as the room's own calls; the game fills in
// the others. Tests swap any of them; any entry may be none.
struct BoardStartHooks {
  void    (*readPackLevel)();     // puzzle: LEVEL_Load of the current pack level, then its temporary file deleted
  void    (*readArcadeLevel)();   // arcade: LEVEL_Load of the current arcade level
  void    (*setRoomNumber)(int32_t room);   // the room the editor's level starts in
  void    (*setUpRoom)();         // ROOM_Setup: the room's level chunk started (ends the level's objects)
  // A restart: the room's and the set pieces' processes ended (the board
  // ends its own, the mascot's and the idle objects).
  void    (*endLevelObjects)();
  void    (*resetWorld)();        // GAME_ResetWorld
  void    (*spawnSetPieces)();    // ROOM_SpawnSetPieces
  // ROOM_BuildBoard: the tiles, and off-board marks on the columns outside the shape.
  void    (*buildBoard)();
  int32_t (*startLayers)();       // the arcade fill chosen with the difficulty; the stand-in says 2
};
extern BoardStartHooks BOARD_StartHooks;
void BOARD_ResetStartHooks();   // every entry back to its stand-in

// Moves, clock, end state, danger, gem chains, waves, the drop generator's
// gem run and bomb countdown, and the sound cooldowns back to their start.
void BOARD_ResetPlayState();

// Ends the board's blocks and their traces: the teleport queue and score
// pop-ups emptied, the time scale 1, no moves made, the spray and teleporter
// effects stopped, every block object dying (gone four passes later), the
// grid's block pointers cleared; and no selection or queued move names an
// old block.
void BOARD_Clear();

// Selector -1 keeps the level in memory, -2 in arcade play starts the
// arcade level anew without reading it; any other value reads it (a puzzle
// always reads the current pack level). A restart ends the previous
// attempt's objects instead of setting the room up again.
void BOARD_StartLevel(int32_t selector, bool restart);

// BOARD_Clear, then every block of the level grid spawned and registered at
// once, layer by layer and row by row.
void BOARD_BuildFromLevel();

// The cells of every layer of the columns outside the board shape become
// off-board (the board's part of the room's board build).
void BOARD_MarkOffBoard();
