// The room around the board: the room chunk a level starts in, the board's
// measure and its floor tiles, edges, corners and pick detectors, the set
// pieces and the mascot spawned at every start, the processes of the room's
// own nodes (ROOM, ROOM2, ROOMBLOCK) placed under the board sway, and the
// room lights of every frame. The level start and the frame order drive it.
#pragma once
#include <cstdint>

#include "board/services.h"
#include "render/vec.h"

struct Object;

constexpr float ROOM_NODE_SCALE = 1.8f;     // room chunks are authored at 1/1.8 of play size
constexpr float ROOM_NODE_DROP = 40.0f;     // and 40 higher
constexpr float ROOM_LIFT_SPEED = 20.0f;    // the lift shaft's fall, units a second
constexpr float ROOM_BLOCK_FLOOR = -300.0f; // a wall block below this rises again
constexpr float ROOM_CALM_DROP = 10000.0f;  // the calm editor lowers the room out of sight
constexpr float ROOM_MIN_RADIUS = 2.5f;

struct RoomStateRec {
  int32_t room = 2;                 // 1 ROOM01, 2 ROOM02
  float   centreX = 0.0f;           // middle of the board-shape columns
  float   centreY = 0.0f;
  float   across = 0.0f;            // max x - min x of the shape's columns
  float   along = 0.0f;             // max y - min y
  float   walkRadius = ROOM_MIN_RADIUS;   // the mascot's circle; the platform's and the ring's scale
  int32_t columns = 0;              // board-shape columns, counted by ROOM_BuildBoard
  float   liftLength = 0.0f;        // from the lift's BFM_SURROUND02 nodes
  float   liftScroll = 0.0f;        // 0..lift length, advanced by the danger update
  uint8_t liftMeasured = 0;
  int32_t editorLayer = 0;          // the layer the editor shows the tile detectors at
  int32_t emitters[BOARD_EMITTERS] = {-1, -1, -1, -1, -1, -1};   // the board's loops by BOARD_EMITTER_*
};
extern RoomStateRec RoomState;

// Level start (not a restart), after a user level was loaded by name, and
// from the editor's board set-up: the room chunk of the kind of play is
// started (a missing one still ends the previous level, logged), the board
// texture is put on its material and the board's six loops become emitters.
void ROOM_Setup();
// 1 for "ROOM01" (arcade), 2 for "ROOM02", by GameKind or, in the editor, LevelKind.
int32_t ROOM_ChooseRoom();
// At every level start and restart, after the board is built: the platform,
// the mascot and the door eyes (none on the selection pages).
void ROOM_SpawnSetPieces();
// A restart: the board's scenery, the set pieces, the ring's lights and the
// mascot end (the room chunk's own nodes stay).
void ROOM_EndLevelObjects();
// Centre, extents and walk radius of the board shape's columns.
void ROOM_MeasureBoard();
// The shape flag of column x, row y; 0 outside the map.
int32_t ROOM_BoardCell(int32_t x, int32_t y);
// Marks the columns outside the shape off-board and lays a tile, a pick
// detector, edges and corners on every column of the shape.
void ROOM_BuildBoard();
// The world matrix of a room node under the board sway; only the cached
// matrix carries the board centre and the sway, the object's own fields stay.
const Matrix& ROOM_ObjectMatrix(Object* obj);
// A room chunk's node in play: 1.8 times larger and 40 lower (not on the
// title and the selection pages).
void ROOM_ScaleNode(Object* obj);
// The room lights and the fog, once a frame before the world is drawn.
void ROOM_SetLights();
// A pattern for the platform's ring, remembered; nothing while it has none.
// The ring's group and the remembered pattern are the disco module's.
void ROOM_SetDiscoPattern(int32_t pattern);

// The title and the selection pages (GameMode 1 and 3..6), where room
// chunks stand as authored and the board has no set pieces.
bool ROOM_TitleOrSelection();
// The calm setting in the editor: the room is frozen out of sight.
bool ROOM_CalmEditor();

// What the cameras read of the board's place and of the room's sway.
void ROOM_BoardPlace(float* centreX, float* centreY, float* across, float* along);
void ROOM_BoardSway(Vector* side, Vector* forward, float* level);

// The board's looping sounds, by BOARD_EMITTER_*.
void ROOM_RequestEmitter(int32_t emitter, float level);
void ROOM_SetEmitterMax(int32_t emitter, float value);

/*---- processes ----*/
void ROOM_IdleProcess();    // waits a frame at a time: tiles, edges, corners
void ROOM_TileProcess();    // a column's pick detector
void ROOM_RoomProcess();    // ROOM: a room node (with "BG", the background layers)
void ROOM_Room2Process();   // ROOM2: a piece of the lift shaft
void ROOM_BlockProcess();   // ROOMBLOCK: a wall block travelling down the shaft
