// Trackers: the kept transform of a template's object, so that an object
// made again from the template takes up where the old one was (cut-scenes
// move objects through them). Forgotten at every level start and at game
// start; an object's destruction clears the trackers that name it.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;
struct Template;

constexpr int32_t SAVE_MAX_TRACKERS = 100;

struct Tracker {
  int32_t templateId;
  Object* object;      // none while the template has no object
  Vector  position;
  Vector  direction;
  Vector  up;
};

extern Tracker SaveTrackers[SAVE_MAX_TRACKERS];   // dense: the first SaveTrackerCount are live
extern int32_t SaveTrackerCount;

void     SAVE_Tracker_Reset();
// The template's tracker, made from its object when there is none (the
// template is marked transform-kept either way). None, logged, when the
// table is full or the template has no object.
Tracker* SAVE_Tracker_Get(Template* tmpl);
// The tracker's position, direction and up into the object, which the
// tracker then names; false when the template's id has no tracker.
bool     SAVE_Tracker_Read(Object* obj, const Template* tmpl);
// Removes the template's tracker (the last one takes its slot); the mark stays.
void     SAVE_Tracker_Release(const Template* tmpl);
// A destroyed object: no tracker names it any more (their transforms stay).
void     SAVE_Tracker_Forget(const Object* obj);
// Game start: the saved-game buffer (never filled here) and every tracker.
void     SAVE_Reset();
