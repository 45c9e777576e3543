// Cameras: where the eye is and where it looks, decided once a frame by the
// game mode: the title orbit, the level-selection circle and swing, and in
// play the current camera of the level chunk (a placed FIXED or SCENE view,
// or the GAME camera the player orbits about the board). Every path ends in
// CAM_Finish, which shakes the view and hands it to the projection.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct CameraItem;

constexpr int32_t CAM_MAX = 255;         // record 0 is never used
constexpr int32_t CAM_MAX_AREAS = 30;

enum : int32_t { CAM_TYPE_NULL = 0, CAM_TYPE_FIXED = 1, CAM_TYPE_SCENE = 2, CAM_TYPE_GAME = 3 };

struct Camera {
  int32_t     index;
  int32_t     area;
  int32_t     type;                     // CAM_TYPE_*
  CameraItem* item;
  Vector      position;                 // moved by cut-scene tracks for SCENE cameras
  Vector      direction;
  Vector      up;
  int32_t     areaCopy;                 // the item's area, -1 with NOAREAS and no AREAS
  int32_t     areas[CAM_MAX_AREAS + 1]; // the AREAS list, ended by -1
};

// The view the update works on; CAM_Finish turns it into the frame's view.
struct CameraViewRec {
  Vector eye{0.0f, 16.0f, 0.0f};
  Vector direction{1.0f, 0.0f, 0.0f};
  Vector up{0.0f, 0.0f, 1.0f};
};

struct CameraStateRec {
  int32_t count = 1;              // 1 + the cameras made
  int32_t current = 0;            // 0 for none
  int32_t requested = 0;          // made current at the next update, 0 for none
  float   shake = 0.0f;
  uint8_t cut = 0;                // the view jumped in this update
  uint8_t drag = 0;               // the GAME camera is dragged with the left button
  float   orbitAngle = 0.0f;      // radians, kept in 0..2 pi
  float   orbitDistance = 5.0f;   // the zoom term
  float   heldAngle = 0.1f;       // where the end-of-level spin starts
  float   heldDistance = 2.5f;
  float   endDistance = 120.0f;
  float   angularSpeed = 0.0f;
  float   zoomSpeed = 0.0f;
  float   spinPhase = 0.0f;       // 0..1
  float   lastDirection = 1.0f;   // sign of the last turn input
  float   menuAngle = 0.0f;
  float   speed = 0.5f;           // fixed
  float   smoothing = 0.5f;       // fixed
  int32_t invertTurn = 0;
  int32_t invertZoom = 0;
};

extern Camera         Cameras[CAM_MAX];
extern CameraStateRec CamState;
extern CameraViewRec  CamView;

void    CAM_Reset();        // level start: no shake, no camera current or requested
void    CAM_Clear();        // level end: the same
void    CAM_ResetOrbit();   // orbit and held angle 0, distances 5
void    CAM_HoldOrbit();    // the end-of-level spin starts from the orbit as it is
void    CAM_Shake(float amount);   // the larger of the two
void    CAM_Recut(int32_t index);  // the current camera is taken again at the next update
Camera* CAM_FindByItem(const CameraItem* item);
// The table from the current chunk's camera items.
void    CAM_BuildList();
void    CAM_Update();
void    CAM_UpdateTitle();
void    CAM_UpdateSelect();
void    CAM_UpdateFollow();
void    CAM_UseFixed();
void    CAM_Finish();
