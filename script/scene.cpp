// Cut-scenes: the table of playing scenes.
#include "script/scene.h"

PlayingScene ScenePlaying[SCENE_MAX_PLAYING];
int32_t      ScenePlayingCount;

void SCENE_Clear() { ScenePlayingCount = 0; }

bool SCENE_IsObjectInScene(const Object* obj) {
  for (int32_t i = 0; i < ScenePlayingCount; i++)
    if (ScenePlaying[i].owner == obj) return true;
  return false;
}
