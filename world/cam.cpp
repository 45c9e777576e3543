// Cameras: the table built from a chunk's camera items, the per-mode
// updates (title orbit, selection circle, play), the GAME camera's orbit
// under the keys and the mouse with its end-of-level spin, and the shake.
// The world update runs CAM_Update once a frame, before the processes.
#include "world/cam.h"
#include <cmath>
#include <cstring>

#include "board/block.h"
#include "board/board.h"
#include "render/view.h"
#include "scenery/hud.h"
#include "scenery/room.h"
#include "script/scrtext.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "world/area.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/worldhooks.h"

// Turns the level's camera items and the game state into one view each frame. CAM_BuildList fills
// the table from slot 1, leaving 0 to mean no camera. CAM_Update takes up a requested camera, lets
// the game mode choose an updater and ends in CAM_Finish. The updaters hand over their result in
// CamView, which lasts between frames, so one that returns early leaves the previous view
// standing. CAM_Finish shakes only the copy in ViewCamera, so the shake does not build up.
Camera         Cameras[CAM_MAX];
CameraStateRec CamState;
CameraViewRec  CamView;

namespace {

constexpr float kTurnTarget = 3.5f;      // radians a second from the keys
constexpr float kZoomTarget = 17.0f;
constexpr float kMouseTurn = 400.0f;     // per screen width of motion
constexpr float kMouseZoom = 2000.0f;
constexpr float kMinDistance = 2.0f;

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Mix(const Vector& a, const Vector& b, float t) {
  return Vector{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
float Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// up made perpendicular to the direction; a direction along up itself
// keeps the previous up (there is no plane to make it perpendicular in).
void PerpendicularUp(const Vector& direction, Vector& up, const Vector& previous) {
  // Works on copies, so the caller's direction is unchanged. A usable up comes back with length 1
  // and a failed one near 0; the 0.5 tells them apart.
  Vector d = direction, u = up;
  VEC_Orthonormalise(d, u);
  up = Length(u) > 0.5f ? u : previous;
}

bool Held(uint32_t key) { return KeyState.held[key] != 0; }

}  // namespace

/*---- the table ----*/

void CAM_Reset() {
  CamState.shake = 0.0f;
  CamState.requested = 0;
  CamState.current = 0;
}

void CAM_Clear() { CAM_Reset(); }

void CAM_ResetOrbit() {
  CamState.orbitAngle = CamState.heldAngle = 0.0f;
  CamState.orbitDistance = CamState.heldDistance = 5.0f;
}

// The end-of-level spin blends away from these held values, so they must be taken before the
// transition starts or the camera jumps.
void CAM_HoldOrbit() {
  CamState.heldAngle = CamState.orbitAngle;
  CamState.heldDistance = CamState.orbitDistance;
}

// The amount is the seconds left, counted down in CAM_Finish. A longer shake replaces a shorter
// one; they are not added.
void CAM_Shake(float amount) {
  if (amount > CamState.shake) CamState.shake = amount;
}

void CAM_Recut(int32_t index) {
  if (index == CamState.current) CamState.requested = index;
}

Camera* CAM_FindByItem(const CameraItem* item) {
  for (int32_t i = 1; i < CamState.count && i < CAM_MAX; i++)
    if (Cameras[i].item == item) return &Cameras[i];
  return nullptr;
}

void CAM_BuildList() {
  CamState.shake = 0.0f;
  CamState.current = 0;
  CamState.count = 1;
  const LevelChunk* chunk = LvlCurrent;
  CameraItem* items = chunk ? chunk->Cameras() : nullptr;
  const int32_t itemCount = chunk ? chunk->CameraCount() : 0;
  static const char* const kTypes[] = {"NULL", "FIXED", "SCENE", "GAME"};
  for (int32_t i = 0; i < itemCount && i < CAM_MAX; i++) {
    CameraItem& item = items[i];
    int32_t type = -1;
    // The position in kTypes becomes the camera type, so the names must stay in the order of the
    // CAM_TYPE values. An unknown name stays -1 and is rejected along with NULL.
    for (int32_t t = 0; t < 4; t++)
      if (SCR_SameName(item.item.name, kTypes[t])) type = t;
    if (type <= CAM_TYPE_NULL) {
      LOG_Write("Illegal Camera Type : %s", item.item.name);
      continue;
    }
    if (CamState.count >= CAM_MAX) continue;   // full: the rest are not made
    Camera& c = Cameras[CamState.count];
    c = Camera{};
    c.index = CamState.count;
    c.type = type;
    c.item = &item;
    c.area = item.item.area;
    c.position = item.item.position;
    c.direction = item.item.direction;
    c.up = item.item.up;
    const char* text = chunk->ItemText(item.item);
    // Without USEUP the item's own up serves only as the fallback for a camera looking straight
    // along world up. The result is also written back into the chunk's item.
    if (!SCR_HasSection(text, "USEUP")) {
      Vector up = AREA_WorldUp;
      PerpendicularUp(c.direction, up, c.up);
      c.up = up;
      item.item.up = up;
    }
    c.areaCopy = item.item.area;
    const int32_t listed = SCR_ReadNumberList(text, "AREAS", c.areas, CAM_MAX_AREAS, -1);
    if (listed == 0 && SCR_HasSection(text, "NOAREAS")) c.areaCopy = -1;
    CamState.count++;
  }
  if (CamState.count >= CAM_MAX) LOG_Fatal("OUT OF CAMERAS");
}

/*---- the updates ----*/

void CAM_UseFixed() {
  const Camera& c = Cameras[CamState.current];
  CamView.eye = c.position;
  CamView.direction = c.direction;
  CamView.up = c.up;
}

void CAM_UpdateTitle() {
  CamState.current = 1;
  CamState.menuAngle += FrameTimer.scaledFrameSeconds * 0.2f;
  // The axes restart from fixed values every frame, so rounding errors cannot pile up. At 0.2 a
  // second a full turn takes about 31 seconds, while the cosine keeps the tilt angle between -1
  // and 1.
  CamView.eye = Vector{0.0f, 0.0f, 0.0f};
  CamView.direction = Vector{1.0f, 0.0f, 0.0f};
  CamView.up = Vector{0.0f, 0.0f, 1.0f};
  MAT_RotateAxesZ(CamView.direction, CamView.up, CamState.menuAngle);
  VEC_Orthonormalise(CamView.direction, CamView.up);
  MAT_RotateAxesY(CamView.direction, CamView.up, std::cos(FrameTimer.gameClock * 0.1f));
}

void CAM_UpdateSelect() {
  CamState.current = 1;
  CamState.menuAngle += FrameTimer.scaledFrameSeconds * 0.6f;
  float swing = 0, cx = 0, cy = 0, across = 0, along = 0, highest = 0;
  WORLD_Hooks.selectView(&swing, &cx, &cy, &across, &along, &highest);
  float larger = std::trunc(across);
  if (std::trunc(along) > larger) larger = std::trunc(along);
  const float radius = larger + 5.0f;
  const float h = highest < 3.0f ? 3.0f : highest;
  const Vector previousUp = CamView.up;
  Vector eye{std::cos(CamState.menuAngle) * radius, std::sin(CamState.menuAngle) * radius, 1.5f * h};
  // Both points are still relative to the centre here; adding cx and cy to the eye afterwards
  // moves it without changing the direction.
  Vector direction = Sub(Vector{0.0f, 0.0f, 0.5f * h}, eye);
  VEC_Normalise(direction);
  eye.x += cx;
  eye.y += cy;
  Vector up{0.0f, 0.0f, 1.0f};
  PerpendicularUp(direction, up, previousUp);
  VEC_Normalise(direction);
  eye = Vector{eye.x - direction.x * 6.0f, eye.y - direction.y * 6.0f, eye.z - direction.z * 6.0f};
  Vector right;
  VEC_Cross(direction, right, up);
  // The easing gets the magnitude and the sign is put back, so opposite swings slide equally far.
  // The direction does not turn with the eye, so the centre moves sideways across the view.
  const float side = swing > 0.0f ? 15.0f * MATH_EaseIn(swing) : -15.0f * MATH_EaseIn(std::fabs(swing));
  eye = Vector{eye.x + right.x * side, eye.y + right.y * side, eye.z + right.z * side};
  CamView.eye = eye;
  CamView.direction = direction;
  CamView.up = up;
}

// Below, t is 0 in play, where the player steers the orbit, and up to 1 at the level's end, where
// the spin sets it and the later steps blend by the same t.
void CAM_UpdateFollow() {
  CameraStateRec& s = CamState;
  const float dt = FrameTimer.scaledFrameSeconds, dts = FrameTimer.smoothedFrameSeconds;
  float t = MATH_EaseInOut(PlayState.transitionLevel);
  MATH_Clamp01(t);
  const int32_t boardSize = BOARD_Size.width > BOARD_Size.height ? BOARD_Size.width : BOARD_Size.height;
  const float m = (float)boardSize + 5.0f;
  const int32_t mode = WORLD_Hooks.gameMode();

  // 1. Input and motion, except while paused and over the overlays.
  if (!HUD_Paused() && mode != 7 && !(mode >= 9 && mode <= 13)) {
    float turn = 0.0f, zoom = 0.0f;
    if (t > 0.0f) {
      s.spinPhase += dts * 0.01f * t;
      if (s.spinPhase > 1.0f) s.spinPhase -= 1.0f;
      // Moves from the held angle at t = 0 to pi, less the slow spin, at t = 1. A held angle of 1
      // at t = 0.5 gives 1 + 0.5 * (1.571 - 1) = 1.285 before the spin.
      s.orbitAngle = s.heldAngle + t * (t * MATH_PI - s.heldAngle) - s.spinPhase * MATH_TWO_PI * t;
      s.orbitDistance = s.heldDistance + t * (s.endDistance - s.heldDistance);
      // Zero speeds keep the shared motion code below from adding leftover key movement to the
      // spin.
      s.angularSpeed = s.zoomSpeed = 0.0f;
    } else {
      if (Held(VK_RIGHT) || Held('D')) turn = kTurnTarget;
      else if (Held(VK_LEFT) || Held('A')) turn = -kTurnTarget;
      if (Held(VK_DOWN) || Held('S')) zoom = -kZoomTarget;
      else if (Held(VK_UP) || Held('W')) zoom = kZoomTarget;
      const int32_t selected = BLOCK_SelectedKind();
      const MouseButtonRec& left = MouseState.button[MOUSE_LEFT];
      // On kind 2 a drag can begin only in the frame of the press, on kind 0 at any time while the
      // button is held. Once begun it lasts until release, whatever is selected by then.
      if (selected == 0 || (left.justPressed && selected == 2)) s.drag = 1;
      if (!left.down) s.drag = 0;
      if (MouseState.button[MOUSE_RIGHT].down || s.drag) {
        turn = -MouseState.dx * kMouseTurn;
        zoom = MouseState.dy * kMouseZoom;
      }
      if (turn != 0.0f) s.lastDirection = turn > 0.0f ? 1.0f : -1.0f;
    }
    // Each frame closes the fraction k of the gap to the target: smoothing 1 and a frame of 0.016
    // s give 0.016 / 0.41, about 4 percent. The 0.01 keeps the divisor above zero at smoothing 0.
    const float k = dt / (s.smoothing * 0.4f + 0.01f);
    s.angularSpeed += (turn - s.angularSpeed) * k;
    s.zoomSpeed += (zoom - s.zoomSpeed) * k;
    const float f = s.speed * 0.9f + 0.3f;
    s.orbitAngle += (s.invertTurn ? -1.0f : 1.0f) * f * dt * s.angularSpeed;
    s.orbitDistance += (s.invertZoom ? -1.0f : 1.0f) * f * dt * s.zoomSpeed;
  }

  // 2. The zoom's limits, and a speed pushing against the one it met.
  if (t == 0.0f) {
    if (s.orbitDistance < kMinDistance) {
      s.orbitDistance = kMinDistance;
      if (s.zoomSpeed < 0.0f) s.zoomSpeed = 0.0f;
    } else if (s.orbitDistance > m) {
      s.orbitDistance = m;
      if (s.zoomSpeed > 0.0f) s.zoomSpeed = 0.0f;
    }
  }

  // 3. Reach and offsets from the board's shape.
  float cx = 0, cy = 0, across = 0, along = 0;
  ROOM_BoardPlace(&cx, &cy, &across, &along);
  const float larger = across > along ? across : along;
  const float danger = MATH_EaseInOut(PlayState.dangerMeter);
  float r = 0.65f * larger + 10.0f + 5.0f * danger;
  if (t > 0.0f) {
    // The two steps end at exactly 50 whatever the board: a reach of 16.5 goes to 41.5 and then
    // 45.75 at t = 0.5, and to 66.5 and then 50 at t = 1.
    r = r + 50.0f * t;
    r = r + t * (50.0f - r);
  }
  float ox = 0.0f, oy = 0.0f;
  // Half the difference of the sides, on the shorter axis only: 10 by 6 gives oy = -2 and ox = 0.
  // Eye and look point are shifted alike.
  if (across > along) oy = -(across - along) / 2.0f;
  else ox = -(along - across) / 2.0f;

  // 4. The eye on its orbit; the angle comes back into 0..2 pi after the first sine and cosine.
  const float reach = r - 0.2f * s.orbitDistance;
  Vector eye{std::sin(s.orbitAngle) * reach, std::cos(s.orbitAngle) * reach, 0.0f};
  if (s.orbitAngle > MATH_TWO_PI) s.orbitAngle -= MATH_TWO_PI;
  else if (s.orbitAngle < 0.0f) s.orbitAngle += MATH_TWO_PI;
  eye.x += cx + std::sin(s.orbitAngle) * ox;
  eye.y += cy + std::cos(s.orbitAngle) * oy;
  eye.z = s.orbitDistance + 4.0f * danger + 1.0f;

  // 5. The point looked at follows the stack, which sinks as the level ends.
  PlayState.smoothedStackHeight *= 1.0f - t;
  // The stack counts for more as the orbit distance grows: height 8, limit 15 and distance 8.5
  // give 8 * 6.5 / 13 = 4, plus 2.
  const Vector look{cx + std::sin(s.orbitAngle) * ox, cy + std::cos(s.orbitAngle) * oy,
                    PlayState.smoothedStackHeight * (s.orbitDistance - kMinDistance) / (m - kMinDistance) + 2.0f + t};
  Vector direction = Sub(look, eye);
  if (Length(direction) == 0.0f) return;   // no direction to look along: the view stays
  VEC_Normalise(direction);

  // 6. The room's sway tilts the view with it.
  Vector swaySide{0.0f, 1.0f, 0.0f}, swayForward{0.0f, 0.0f, 1.0f};
  float swayLevel = 1.0f;
  ROOM_BoardSway(&swaySide, &swayForward, &swayLevel);
  const float w = (1.0f - swayLevel) * 0.5f;
  Vector side = Mix(swaySide, Vector{0.0f, 1.0f, 0.0f}, w);
  Vector forward = Mix(swayForward, Vector{0.0f, 0.0f, 1.0f}, w);
  VEC_Normalise(forward);
  VEC_Orthonormalise(forward, side);
  if (Length(side) > 0.5f && Length(forward) > 0.5f) {   // degenerate axes tilt nothing
    Matrix sway;
    MAT_FromAxes(sway, side, forward);
    const Vector d = direction;
    direction = Vector{d.x * sway.m[0][0] + d.y * sway.m[1][0] + d.z * sway.m[2][0],
                       d.x * sway.m[0][1] + d.y * sway.m[1][1] + d.z * sway.m[2][1],
                       d.x * sway.m[0][2] + d.y * sway.m[1][2] + d.z * sway.m[2][2]};
  }

  // 7. The eye halfway toward where the direction says it should stand.
  const Vector stand{look.x - direction.x * r, look.y - direction.y * r, look.z - direction.z * r};
  eye = Mix(eye, stand, 0.5f);
  direction.z *= 1.0f - 0.5f * t;
  VEC_Normalise(direction);

  // 8. The lift at the level's end, toward a point behind and above the board.
  Vector h{direction.x, direction.y, 0.0f};
  VEC_Normalise(h);
  // Both the height of q and the mix use t, so the lift starts gently: at 0.5, q is 47.5 high and
  // the eye goes halfway to it. At 0 the eye is unchanged.
  const Vector q{cx - 40.0f * h.x, cy - 40.0f * h.y, 95.0f * t};
  eye = Mix(eye, q, t);
  VEC_Normalise(direction);
  Vector up{0.0f, 0.0f, 1.0f};
  PerpendicularUp(direction, up, CamView.up);
  // Tested before the three writes, so CamView changes as a whole or not at all.
  if (Length(direction) == 0.0f) return;
  CamView.eye = eye;
  CamView.direction = direction;
  CamView.up = up;
}

void CAM_Update() {
  if (CamState.requested) {
    CamState.current = CamState.requested;
    CamState.requested = 0;
    CamState.cut = 1;
  } else {
    CamState.cut = 0;
  }
  const int32_t mode = WORLD_Hooks.gameMode();
  if (mode == 1 || mode == 15 || mode == 16 || mode == 18) {
    CAM_UpdateTitle();
  } else if (mode >= 3 && mode <= 6) {
    CAM_UpdateSelect();
  } else if (mode == 2 || mode == 7 || (mode >= 9 && mode <= 13)) {
    if (CamState.current == 0) {
      CamState.cut = 1;
      if (CamState.count > 1) CamState.current = 1;
    }
    if (CamState.current > 0 && CamState.current < CamState.count) {
      const int32_t type = Cameras[CamState.current].type;
      if (type == CAM_TYPE_FIXED || type == CAM_TYPE_SCENE) CAM_UseFixed();
      else if (type == CAM_TYPE_GAME) CAM_UpdateFollow();
    }
  }
  // Runs in every mode, so a mode not listed above keeps the last view and the shake still runs
  // down.
  CAM_Finish();
}

void CAM_Finish() {
  ViewCamera.eye = CamView.eye;
  ViewCamera.direction = CamView.direction;
  ViewCamera.up = CamView.up;
  CamState.shake -= FrameTimer.smoothedFrameSeconds;
  if (CamState.shake <= 0.0f) {
    CamState.shake = 0.0f;
  } else {
    // The strength stays at 0.3 until the last 0.3 seconds, then fades with the time left.
    const float s = CamState.shake < 0.3f ? CamState.shake : 0.3f;
    MAT_RotateAxesX(ViewCamera.direction, ViewCamera.up, MATH_RandFloat(-s, 2.0f * s) * 0.1f);
    MAT_RotateAxesY(ViewCamera.direction, ViewCamera.up, MATH_RandFloat(-s, 2.0f * s) * 0.1f);
  }
  const Vector previousUp = ViewCamera.up;
  VEC_Normalise(ViewCamera.direction);
  VEC_Normalise(ViewCamera.up);
  PerpendicularUp(ViewCamera.direction, ViewCamera.up, previousUp);
  VIEW_Apply();
}
