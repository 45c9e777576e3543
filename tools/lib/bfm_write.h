// Mesh blocks (BFM) from a mesh in memory or from a short text description,
// with generators for the usual shapes. The layout is the game's
// (render/bfm.h); every array is placed after the header on a 4-byte
// boundary and none overlaps another.
//
// Description, one command a line, '#' starts a comment, numbers without
// the locale:
//   slot N NAME                 material slot N (0..9) names a texture CID
//   group N                     geometry that follows is drawn with slot N
//   colour R G B A              vertex colour of what follows (128 is neutral)
//   offset X Y Z                moves what follows
//   turn AX AY AZ               turns what follows (degrees about x, then y, then z) before the offset
//   skin B W [B W ...]          up to four bones and weights for what follows
//   noskin                      what follows has no bones
//   vertex X Y Z NX NY NZ U V   one vertex of the group
//   tri A B C                   a triangle of the group's own vertices (from 0)
//   quad A B C D                top-left, top-right, bottom-left, bottom-right
//   box SX SY SZ                centred box, one picture per face
//   bevelcube SIZE BEVEL        cube with chamfered edges and corners
//   bevelbox SX SY SZ BEVEL     centred box with chamfered edges and corners
//   plane SX SY                 square facing +z
//   grid SX SY NX NY            plane of NX x NY cells
//   cylinder R H SEGMENTS       along z, centred, with caps
//   cone R1 R2 H SEGMENTS       along z, centred: radius R1 at the bottom, R2 at the top
//   sphere R SEGMENTS           centred, SEGMENTS around and SEGMENTS / 2 from pole to pole
//   lathe SEGMENTS FROM TO R Z R Z ...
//                               the profile of (radius, height) points swept about z from FROM to
//                               TO degrees (from +x towards +y), the outside to the left of its
//                               way; a sweep short of a whole turn is closed at both ends
//   ellipsoid RX RY RZ SEGMENTS [LOW HIGH]
//                               centred, as the sphere; with LOW and HIGH (-1..1 of RZ) only the band
//                               between those heights, open at a cut
//   capsule R H SEGMENTS        along z, centred, H long from end to end: a cylinder with round ends
//   torus R r SEGMENTS SIDES    a ring round z in the x-y plane: R to the tube's middle, r the tube
//   collision                   collision mesh from every triangle drawn
//   cpoint X Y Z                collision point (explicit collision mesh)
//   ctri A B C                  collision triangle of those points
//   bone TAG PARENT PX PY PZ DX DY DZ UX UY UZ LENGTH [none|end|copy|attach ...]
//   radius R                    instead of the farthest vertex from the origin
// Front faces: (B - A) x (C - A) points out of the shape; the generators
// turn every triangle to face along its vertex normals.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BfmwVertex {
  float   position[3] = {0, 0, 0};
  float   normal[3] = {0, 0, 1};
  uint8_t colour[4] = {128, 128, 128, 255};   // R G B A
  float   u = 0, v = 0;
};

struct BfmwSkin {
  int32_t bones[4] = {-1, -1, -1, -1};
  float   weights[4] = {0, 0, 0, 0};
};

struct BfmwGroup {
  int32_t               slot = 0;
  std::vector<uint32_t> indices;   // triangles of the mesh's vertices
};

struct BfmwCollisionTri {
  int32_t points[3] = {0, 0, 0};
  float   normal[3] = {0, 0, 1};   // made from the points when all zero
};

enum : uint32_t {
  BFMW_BONE_NONE = 0x20000, BFMW_BONE_END = 0x40000, BFMW_BONE_COPY = 0x80000, BFMW_BONE_ATTACH = 0x200000,
};

struct BfmwBone {
  std::string tag;                 // up to four characters
  uint32_t    parent = 0;
  uint32_t    flags = 0;           // BFMW_BONE_*
  float       position[3] = {0, 0, 0};
  float       direction[3] = {0, 1, 0};
  float       up[3] = {0, 0, 1};
  float       limit1 = 1, limit2 = 1, length = 1;
};

struct BfmwMesh {
  std::string                        slots[10];
  std::vector<BfmwVertex>            vertices;
  std::vector<BfmwSkin>              skins;        // one a vertex when there are bones
  std::vector<BfmwGroup>             groups;
  bool                               collision = false;
  std::vector<std::array<float, 3>>  collisionPoints;
  std::vector<BfmwCollisionTri>      collisionTris;
  std::vector<BfmwBone>              bones;
  float                              radius = -1;  // below 0: the farthest vertex
};

// How the generators place what they make.
struct BfmwBrush {
  uint8_t  colour[4] = {128, 128, 128, 255};
  float    offset[3] = {0, 0, 0};
  float    turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};   // applied before the offset
  BfmwSkin skin;
};

// The brush's turn: degrees about x, then y, then z.
void BFMW_SetTurn(BfmwBrush* brush, float x, float y, float z);

// Generators: append to group g (an index of mesh->groups).
void BFMW_Box(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, float sz);
void BFMW_BevelCube(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float size, float bevel);
void BFMW_BevelBox(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, float sz, float bevel);
void BFMW_Plane(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy);
void BFMW_Grid(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, int nx, int ny);
void BFMW_Cylinder(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, float height, int segments);
void BFMW_Cone(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float bottom, float top, float height,
               int segments);
void BFMW_Sphere(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, int segments);
void BFMW_Lathe(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, int segments, float from, float to,
                const std::vector<std::array<float, 2>>& profile);
// The band of heights low..high (fractions of rz, -1..1); -1 and 1 give the whole shape.
void BFMW_Ellipsoid(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float rx, float ry, float rz, int segments,
                    float low, float high);
void BFMW_Capsule(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, float height, int segments);
void BFMW_Torus(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float major, float minor, int segments,
                int sides);
// The collision mesh of every drawn triangle (points shared by position).
void BFMW_CollisionFromGroups(BfmwMesh* mesh);

// The block's bytes; false and a reason for a mesh the game would refuse.
bool BFMW_Build(const BfmwMesh& mesh, std::vector<uint8_t>* out, std::string* error);
// A description into a mesh; false with a message naming the line.
bool BFMW_Parse(std::string_view description, BfmwMesh* mesh, std::string* error);
