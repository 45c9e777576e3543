// Cut-scenes: the scenes that play, each owned by the object whose script
// started it. Routines waiting for their object's scenes ask here.
#pragma once
#include <cstdint>

struct Object;

constexpr int32_t SCENE_MAX_PLAYING = 10;

struct PlayingScene {
  int32_t serial;   // names the playing scene for routines its keys started; never 0
  int32_t kind;     // 0 cut, 1 action, 2 play
  Object* owner;    // the object that started it, or none
};

extern PlayingScene ScenePlaying[SCENE_MAX_PLAYING];
extern int32_t      ScenePlayingCount;

void SCENE_Clear();                            // no scene plays
bool SCENE_IsObjectInScene(const Object* obj);   // a playing scene is owned by the object
