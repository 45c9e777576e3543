// Blocks with rules of their own, run by the rules pass after matching:
// crumbling blocks, bombs and mines with their explosions, sprays, black
// holes and teleporters (the special-block pass), clones (the clone pass),
// and the queue of blocks a teleporter has swallowed until another emits them.
#pragma once
#include <cstdint>

#include "board/board.h"

constexpr int32_t TELE_QUEUE_SIZE = 32;
constexpr float   BLOCK_CHAIN_FUSE = 0.15f;   // a bomb or mine lit by an explosion
constexpr float   BLOCK_REST_FUSE = 0.01f;    // a bomb or mine that sets itself off

struct TeleQueueEntry {
  Block*  teleporter;   // the Tele that swallowed it; none = free entry
  int32_t type;         // of the swallowed block
  float   delay;        // 1 s when queued; emitted once it has run out
};
extern TeleQueueEntry TELE_Entries[TELE_QUEUE_SIZE];

// Puts a swallowed type in the first free entry; with all 32 taken it is lost.
void TELE_Queue(Block* teleporter, int32_t type);
void TELE_ClearQueue();   // all free; the next emission waits 0.5 s
// Early in every rules pass: one waiting block emerges above another
// teleporter with a free cell on top, at most one a frame.
void TELE_EmitQueued();
// Whether the entry's teleporter is gone from the board (it then has no own
// teleporter to skip).
bool TELE_EntryOrphaned(const TeleQueueEntry& entry);

// The explosion of a Bomb0 or a Mine: its 3 x 3 x 3 box is destroyed, bombs
// and mines in it are lit, and the block's object dies.
void BLOCK_Explode(Block* block);

void BOARD_UpdateSpecials();   // the special-block pass
void BOARD_UpdateClones();     // the clone pass
