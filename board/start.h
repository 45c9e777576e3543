// Level start: the per-level play state put back before a level begins.
#pragma once

// Moves, clock, end state, danger, gem chains, waves, the drop generator's
// gem run and bomb countdown, and the sound cooldowns back to their start.
void BOARD_ResetPlayState();
