// Camera-facing ribbons drawn as world quads. Streamers hang from objects
// like short ropes, simulated and drawn once a frame in the world draw (the
// script's streamer command attaches them); a trail is drawn at once through
// the points its caller gives it (the blocks draw their ribbons with it).
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t STREAMER_MAX = 50;
constexpr int32_t STREAMER_MAX_POINTS = 20;
constexpr int32_t STREAMER_MIN_POINTS = 2;
constexpr float   STREAMER_POINT_SPACING = 0.4f;   // a count of 0 gives one point per 0.4 of length

struct Streamer {
  uint8_t active;
  Object* owner;          // what it hangs from
  float   width;          // half-width before the owner's x scale
  float   length;
  int32_t taper;          // 1: narrows toward the tail
  int32_t area;           // the owner's area when attached
  int32_t material;       // drawn only when it is a world-quad material
  int32_t count;          // points in use, point 0 at the owner
  float   segmentLength;  // length / count
  Vector  points[STREAMER_MAX_POINTS];
  Vector  velocities[STREAMER_MAX_POINTS];   // displacement per frame
  Colour  colour;
};

extern Streamer  Streamers[STREAMER_MAX];
extern Streamer* StreamerCurrent;   // what the setters change; none after a refused attach

// Every record zeroed (inactive, colour 0), no current streamer: game start
// and every level start.
void STREAMER_ClearAll();
void STREAMER_Reset();
// Takes the first inactive record for the object; it becomes the current
// streamer. Segments 0: one per 0.4 of length; the count is held to 2..20.
// All records in use (or no object): no current streamer.
void STREAMER_Attach(Object* owner, float width, float length, int32_t material, int32_t segments);
void STREAMER_SetMaterial(int32_t material);
void STREAMER_SetColour(Colour colour);
void STREAMER_SetTaper(bool on);
// The script hands the count over unchecked: it is held to 2..20.
void STREAMER_SetSegments(int32_t count);
// Once a frame in the world draw: drops the streamers of hidden areas and
// dying owners, moves the rest and queues them on their materials.
void STREAMER_UpdateAll();
// A destroyed object's streamers go with it.
void STREAMER_ForgetObject(const Object* obj);
// out = direction made square to the view and normalised, crossed with the
// view direction and set to the width.
void STREAMER_SideVector(const Vector& direction, Vector& out, float width);

/*---- trails: one at a time, redrawn by their caller every frame ----*/

enum : int32_t { TRAIL_MODE_PLAIN = 0, TRAIL_MODE_WHOLE = 1, TRAIL_MODE_ROWS = 2 };

struct TrailState {
  int32_t count;        // points added since the reset
  float   lastWidth;
  int32_t mode;         // TRAIL_MODE_*
  int32_t material;     // a world-quad material, or 0 for none
  Vector  a, b;         // the two newest points
  Vector  sideA, sideB;
  Colour  colour;
};
extern TrailState Trail;

void TRAIL_SetColour(float red, float green, float blue);   // alpha 1
// The material is kept only when it is a world-quad material; mode 0, 1 or 2.
void TRAIL_SetMaterial(int32_t material, int32_t mode);
void TRAIL_Reset();
// Adds a point (width < 0: the last width); from the third point on each
// call queues the segment behind the newest point.
void TRAIL_AddPoint(const Vector& point, float width, bool end);
// Queues the trail's last segment up to the last point added.
void TRAIL_Extend();
