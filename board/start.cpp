// Level start: what a level begins with.
#include "board/start.h"

#include "board/board.h"

void BOARD_ResetPlayState() {
  PlayStateRec& s = PlayState;
  s.movesMade = 0;
  s.timeLeft = 0.0f;
  LevelEndState = 0;
  s.danger = 0;
  s.gameOver = 0;
  s.dangerMeter = 0.0f;
  s.chainCount = 0;
  s.chainTimer = 0.0f;
  s.waveWarningTimer = 0.0f;
  s.waveTimer = 0.0f;
  s.waveDropsLeft = 0;
  s.gemsInARow = 0;
  s.bombCountdown = -1;
  s.slideFlag = 0;
  s.recolourCooldown = 0.1f;
  s.landingSoundCooldown = 0.5f;
  s.fireworksSoundTimer = 0.0f;
}
