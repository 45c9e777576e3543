// Player profiles and the player file.
#pragma once

struct PlayerRecord;

// Writes the record's player file; none means the current player. Nothing
// happens when there is no such player.
void PLAYER_Save(PlayerRecord* record = nullptr);
