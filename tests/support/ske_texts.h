// Skeleton texts the suites and the fuzz seeds share.
#pragma once

namespace skefiles {

// A figure of two bones with every bone word, and an animation with every key word.
inline constexpr const char* kFigure = R"SK(// a figure: a body and an arm
SKELETON SKE_FIGURE
  EVENT "HELLO there"
  BONE 1 body
    TEXTURE TEX_BODY
    BLEND 2
    CELL 0.25 0.5 0.125 0.25
    FLIP 1
    SIZE 0.1 0.2
    BASE 0.5 0.4
    PIVOT 0.01 0.02
    ANGLE 0.5
    COLOUR 0.4 0.3 0.2 0.9
  BONE 2 arm
    PARENT 1
    ATTACH SKE_HAND ANI_OPEN 0.25 2
    MIRROR
    SEGMENTS 2 1 3
    NOROTATION
    HIDDEN
END
ANIMATION ANI_WAVE
  DURATION 1.5
  LOOP
  EVENT "#BLEND(0.4)"
  KEY 0 1
    EVENT "SOU SND_HI"
    NODE 1 0.1 0.2 0.3 1.5
    ORDER 1 1
  KEY 0.5 2
    NODE 1 0.2 0.4 0.6 2
    NODE 2 1 1 1 1
    STEP 2 3
    KEYFLIP 2 5
END
)SK";

}  // namespace skefiles
