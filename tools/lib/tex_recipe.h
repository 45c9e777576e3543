// Procedural images from a recipe text. Commands, in drawing order (colours
// are R G B A from 0 to 255, positions in pixels from the top left):
//   size W H                          first: the image, transparent black
//   fill R G B A                      the whole image
//   vgradient R G B A  R G B A        the whole image, top colour to bottom colour
//   rect X Y W H R G B A              a filled rectangle
//   hgradient X Y W H R G B A R G B A a rectangle, left colour to right colour
//   frame X Y W H T R G B A           a rectangle's outline, T pixels thick
//   stripes SPACING WIDTH R G B A     diagonal stripes blended over the image
//   grid SPACING R G B A              one-pixel grid lines blended over the image
//   vignette STRENGTH                 darkens towards the corners (0 to 1)
//   brushed STRENGTH SEED             brushed-metal streaks down the columns (0 to 1)
// Light added to what is there (for glowing sprites on a transparent image):
//   glow CX CY RADIUS FALLOFF R G B A       (1 - distance / radius) ^ falloff
//   ring CX CY RADIUS WIDTH R G B A         a soft band at the radius
//   rays CX CY LENGTH WIDTH COUNT ANGLE R G B A   COUNT rays fading outwards,
//                                           the first at ANGLE degrees
//   clouds CELLS OCTAVES SEED SHARPNESS R G B A   fractal noise, CELLS lattice cells across
//                                           at first, wrapping at the edges (the picture tiles)
//   stars COUNT SEED SIZE R G B A           soft points of random brightness, wrapping too
// Shapes with smooth edges, blended over the image:
//   roundrect X Y W H RADIUS R G B A                 a filled rectangle with rounded corners
//   roundgradient X Y W H RADIUS R G B A R G B A     the same, top colour to bottom colour
//   roundframe X Y W H RADIUS T R G B A              its outline, T pixels thick inside the edge
//   polygon R G B A X1 Y1 X2 Y2 X3 Y3 ...            a filled polygon (even-odd), three corners or more
//   star CX CY OUTER INNER POINTS R G B A            a filled star
//   disc CX CY RADIUS R G B A                        a filled circle
//   radial CX CY RADIUS R G B A R G B A              the same, centre colour to rim colour
//   cut CX CY RADIUS                                 a circle made transparent again
// Text, drawn with FreeType, blended over the image:
//   text CX BASELINE SIZE SPACING R G B A FACE WORDS...   the words (one blank
//       between them) centred on CX, SIZE pixels high, SPACING more pixels
//       between letters; FACE a font file or a name in the system's font folders
#pragma once
#include <string>
#include <string_view>

#include "tools/lib/png_write.h"

// False with a message naming the line.
bool TEXR_Render(std::string_view recipe, RgbaImage* image, std::string* error);
