// The mesh-block writer: descriptions and generators into blocks the game's
// view accepts, read back exactly, with every triangle facing out; and the
// descriptions and meshes it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/bfm.h"
#include "tools/lib/bfm_write.h"

namespace {

// The block in 4-byte aligned memory, validated, with its view.
struct Block {
  // Words rather than bytes, because a vector of uint32_t is aligned to 4 bytes.
  std::vector<uint32_t> words;
  int32_t size = 0;
  // Made over the memory of words, so words must not be resized once the view exists.
  BfmView view;
  explicit Block(const BfmwMesh& mesh) {
    std::vector<uint8_t> bytes;
    std::string error;
    // A constructor cannot use the ASSERT macros, so a refused mesh is reported here and the test
    // goes on.
    EXPECT_TRUE(BFMW_Build(mesh, &bytes, &error)) << error;
    // Rounds up to whole words: 10 bytes take 3 words, and a size divisible by 4 gets a spare one.
    words.resize(bytes.size() / 4 + 1);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    size = (int32_t)bytes.size();
    const char* reason = "";
    EXPECT_TRUE(BFM_Validate((const uint8_t*)words.data(), size, &reason)) << reason;
    view = BfmView((uint8_t*)words.data(), size);
  }
};

// A refused text fails the test, but the mesh is still returned as far as the parser filled it.
BfmwMesh Parse(const std::string& text) {
  BfmwMesh mesh;
  std::string error;
  EXPECT_TRUE(BFMW_Parse(text, &mesh, &error)) << error;
  return mesh;
}

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). A triangle's face therefore points to
// the side from which its corners run counter-clockwise.
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Pos(const PNCT_Vect& v) { return {v.x, v.y, v.z}; }
Vector Nrm(const PNCT_Vect& v) { return {v.nx, v.ny, v.nz}; }

TEST(BfmWrite, ExplicitVerticesRoundTripExactly) {
  const BfmwMesh mesh = Parse(R"(
    # one quad, all by hand
    slot 2 TEX_HAND
    group 2
    colour 10 20 30 40
    vertex -1 0 1   0 -1 0   0 0
    vertex  1 0 1   0 -1 0   1 0
    colour 200 150 100 250
    vertex -1 0 -1  0 -1 0   0 1
    vertex  1 0 -1  0 -1 0   1 1
    quad 0 1 2 3
    radius 7.5
  )");
  Block b(mesh);
  const BfmView& v = b.view;
  ASSERT_EQ(v.VertexCount(), 4);
  // A vertex line holds position, normal and texture place in that order. The numbers used here
  // are exact as floats, so they are compared without a tolerance.
  EXPECT_EQ(v.Vertices()[1].x, 1.0f);
  EXPECT_EQ(v.Vertices()[2].z, -1.0f);
  EXPECT_EQ(v.Vertices()[3].ny, -1.0f);
  EXPECT_EQ(v.Vertices()[3].u, 1.0f);
  EXPECT_EQ(v.Vertices()[2].v, 1.0f);
  // Stored blue, green, red, alpha.
  EXPECT_EQ(v.Vertices()[0].colour.r, 10);
  EXPECT_EQ(v.Vertices()[0].colour.g, 20);
  EXPECT_EQ(v.Vertices()[0].colour.b, 30);
  EXPECT_EQ(v.Vertices()[0].colour.a, 40);
  // A colour holds until the next colour command: vertices 0 and 1 have the first one, 2 and 3 the
  // second.
  EXPECT_EQ(v.Vertices()[3].colour.r, 200);
  ASSERT_EQ(v.IndexCount(), 6);
  // The corners of a quad are given row by row, not round its edge. It splits into 0 1 2 and 2 1
  // 3, which share the edge from 1 to 2 and wind the same way.
  const uint16_t expected[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(v.Indices()[i], expected[i]);
  ASSERT_EQ(v.GroupCount(), 1);
  const DrawGroup g = v.Groups()[0];
  EXPECT_EQ(g.slot, 2);
  // Primitives are triangles, so the two of them go with the six indices below.
  EXPECT_EQ(g.primitiveCount, 2);
  EXPECT_EQ(g.minVertex, 0);
  EXPECT_EQ(g.vertexCount, 4);
  EXPECT_EQ(g.startIndex, 0);
  EXPECT_EQ(g.indexCount, 6);
  EXPECT_STREQ(v.SlotName(2), "TEX_HAND");
  EXPECT_EQ(v.Radius(), 7.5f);
  EXPECT_FALSE(v.HasCollision());
  EXPECT_EQ(v.BoneCount(), 0);
  // Without a skeleton there is no skin array, and the view gives null instead of an empty one.
  EXPECT_EQ(v.Skins(), nullptr);
  // Our own header words: "BFM", the size, the bounding box.
  const uint8_t* raw = v.Block();
  EXPECT_EQ(std::memcmp(raw, "BFM", 3), 0);
  EXPECT_EQ(v.Word(BFM_AT_SIZE), b.size);
  float box[6];
  std::memcpy(box, raw + BFM_AT_BOX, sizeof box);
  // The least x, y and z come first, then the greatest: box[4] is the greatest y, 0 for this flat
  // quad, and box[5] the greatest z.
  EXPECT_EQ(box[0], -1.0f);
  EXPECT_EQ(box[4], 0.0f);
  EXPECT_EQ(box[5], 1.0f);
}

TEST(BfmWrite, GeneratorsMakeClosedShapesFacingOut) {
  struct Case {
    const char* shape;
    // Counted by hand, part by part. A box has 6 faces of 4 corners; the bevelled cube adds 12
    // edge strips of 4 and 8 corner triangles of 3. Round shapes repeat their first column at the
    // seam, so 8 segments make 9 columns and the sphere has 5 rings of 9. At a pole or a tip a
    // segment needs one triangle instead of two, hence 8 + 16 + 16 + 8.
    int vertices, triangles;
    // This is about the way the triangles face, not about holes: the half ellipsoid and the band
    // are open and still set it.
    bool closed;   // every triangle faces away from the centre
  } cases[] = {
      {"box 2 1 0.5", 24, 12, true},
      {"bevelcube 1 0.1", 24 + 48 + 24, 12 + 24 + 8, true},
      {"plane 2 3", 4, 2, false},
      {"grid 2 2 4 3", 20, 24, false},
      {"cylinder 0.5 2 12", 26 + 26, 24 + 24, true},
      {"cone 0.5 0.2 1 12", 26 + 26, 24 + 24, true},
      {"cone 0.5 0 1 12", 26 + 13, 12 + 12, true},
      {"cone 0 0.3 1 10", 22 + 11, 10 + 10, true},
      {"sphere 0.5 8", 5 * 9, 8 + 16 + 16 + 8, true},
      {"ellipsoid 0.5 0.3 0.8 8", 5 * 9, 8 + 16 + 16 + 8, true},
      {"ellipsoid 1 1 1 8 0 1", 3 * 9, 8 + 16, true},                 // the upper half, open below
      {"ellipsoid 1 0.5 1 8 -0.5 0.5", 2 * 9, 16, true},   // a band, open at both cuts: a third of the rings
      {"capsule 0.3 1.2 8", 6 * 9, 8 + 16 + 16 + 16 + 8, true},
      {"turn 30 -45 200\nbox 2 1 0.5", 24, 12, true},
      // A disc with a raised rim, swept once round; two bands of 16 quads,
      // the first a fan at the axis.
      {"lathe 16 0 360 0 0.2 1 0.2 1 -0.2", 2 * 17 * 2, 16 + 32, true},
  };
  for (const Case& c : cases) {
    Block b(Parse(std::string("slot 0 TEX_A\ngroup 0\n") + c.shape));
    const BfmView& v = b.view;
    EXPECT_EQ(v.VertexCount(), c.vertices) << c.shape;
    // Has to stop the test on a mismatch, because the loop below reads c.triangles * 3 indices.
    ASSERT_EQ(v.IndexCount(), c.triangles * 3) << c.shape;
    const PNCT_Vect* p = v.Vertices();
    for (int t = 0; t < c.triangles; t++) {
      const PNCT_Vect& a = p[v.Indices()[t * 3]];
      const PNCT_Vect& bb = p[v.Indices()[t * 3 + 1]];
      const PNCT_Vect& cc = p[v.Indices()[t * 3 + 2]];
      const Vector face = Cross(Sub(Pos(bb), Pos(a)), Sub(Pos(cc), Pos(a)));
      // Only the sign counts: on a round shape the normal at a corner differs from that of the
      // flat triangle.
      EXPECT_GT(Dot(face, Nrm(a)), 0.0f) << c.shape << " triangle " << t << " winds against its normal";
      const Vector centroid{(a.x + bb.x + cc.x) / 3, (a.y + bb.y + cc.y) / 3, (a.z + bb.z + cc.z) / 3};
      // The shapes surround the origin, so the line from there to a triangle's middle points
      // outward. The flat shapes lie in the plane z = 0, where that product would be zero, and are
      // checked against +z instead.
      if (c.closed) EXPECT_GT(Dot(face, centroid), 0.0f) << c.shape << " triangle " << t << " faces in";
      else EXPECT_GT(face.z, 0.0f) << c.shape << " faces +z";
      EXPECT_NEAR(Dot(Nrm(a), Nrm(a)), 1.0f, 1e-5f) << c.shape;
    }
    for (int i = 0; i < v.VertexCount(); i++) {
      // No colour command was given, so this is the colour a vertex has by default.
      EXPECT_EQ(p[i].colour.r, 128) << c.shape;
      EXPECT_EQ(p[i].colour.a, 255) << c.shape;
    }
  }
}

TEST(BfmWrite, ALatheSweepsItsProfileFromAndToItsAngles) {
  // A ring of square section about z at radius 2, its profile running up
  // the inside, out over the top and down the outside.
  Block b(Parse("slot 0 TEX_A\ngroup 0\nlathe 8 0 360 1.5 -0.5 1.5 0.5 2.5 0.5 2.5 -0.5 1.5 -0.5"));
  const BfmView& v = b.view;
  const PNCT_Vect* p = v.Vertices();
  // The starting values lie outside the radii of the ring, so the first vertex replaces both.
  float least = 10, most = 0;
  for (int i = 0; i < v.VertexCount(); i++) {
    const float r = std::hypot(p[i].x, p[i].y);
    least = std::fmin(least, r);
    most = std::fmax(most, r);
  }
  EXPECT_NEAR(least, 1.5f, 1e-5f);
  EXPECT_NEAR(most, 2.5f, 1e-5f);
  // The outer band's normals point away from the axis, the top's up.
  for (int i = 0; i < v.VertexCount(); i++) {
    const float r = std::hypot(p[i].x, p[i].y);
    // The corners at radius 2.5 exist once for the outer band and once for the flat bands next to
    // it; the test on nz picks out those of the outer band.
    if (std::fabs(r - 2.5f) < 1e-4f && std::fabs(p[i].nz) < 1e-4f) {
      EXPECT_GT(p[i].nx * p[i].x + p[i].ny * p[i].y, 0.0f);
    }
  }
  // A part sweep stays within its angles (45 to 135 degrees is the +y
  // quarter) and is closed at both ends by fans facing out of the sweep.
  Block q(Parse("slot 0 TEX_A\ngroup 0\nlathe 4 45 135 0 0.2 1 0.2 1 -0.2"));
  // Two bands of 5 columns and 2 rows make 20 vertices, and each end adds 4, one more than the
  // points of the profile.
  EXPECT_EQ(q.view.VertexCount(), 2 * 5 * 2 + 2 * 4);
  // The first band touches the axis and has 4 triangles, the second has 8, and each end has 3: 18
  // in all.
  ASSERT_EQ(q.view.IndexCount(), (4 + 8 + 2 * 3) * 3);
  const PNCT_Vect* qp = q.view.Vertices();
  for (int i = 0; i < q.view.VertexCount(); i++) {
    EXPECT_GE(qp[i].y, -1e-5f);
    // Between 45 and 135 degrees x is never larger than y in size; on the two end planes they are
    // equal, hence the tolerance.
    EXPECT_LE(std::fabs(qp[i].x), qp[i].y + 1e-4f);
  }
  int ends = 0;
  for (int t = 0; t < 18; t++) {
    const PNCT_Vect& a = qp[q.view.Indices()[t * 3]];
    const PNCT_Vect& bb = qp[q.view.Indices()[t * 3 + 1]];
    const PNCT_Vect& cc = qp[q.view.Indices()[t * 3 + 2]];
    const Vector face = Cross(Sub(Pos(bb), Pos(a)), Sub(Pos(cc), Pos(a)));
    EXPECT_GT(Dot(face, Nrm(a)), 0.0f) << t;
    // Leaves only the ends. The flat top is skipped for its upright normal and the outer wall for
    // a normal along its own radius, while the normal of an end is level and at right angles to
    // the radius.
    if (std::fabs(a.nz) > 1e-4f || std::fabs(Dot(Nrm(a), Vector{a.x, a.y, 0})) > 1e-4f) continue;
    // An end faces away from the quarter's middle: (0.7, -0.7) at 45
    // degrees, (-0.7, -0.7) at 135.
    EXPECT_NEAR(a.ny, -0.70710677f, 1e-4f) << t;
    // The sign of x tells the two ends apart: positive at 45 degrees, negative at 135.
    EXPECT_NEAR(a.nx, a.x > 0 ? 0.70710677f : -0.70710677f, 1e-4f) << t;
    ends++;
  }
  // Proves that the checks above were reached, three times for each end.
  EXPECT_EQ(ends, 6);
}

TEST(BfmWrite, RoundShapesLieOnTheirSurfacesWithTheirNormals) {
  // Every vertex of an ellipsoid satisfies its equation, and its normal is
  // the surface's: parallel to (x / rx^2, y / ry^2, z / rz^2).
  {
    Block b(Parse("slot 0 TEX_A\ngroup 0\nellipsoid 2 1 0.5 16"));
    for (int i = 0; i < b.view.VertexCount(); i++) {
      const PNCT_Vect& p = b.view.Vertices()[i];
      // The divisors are the squared radii: 4, 1 and 0.25 for 2, 1 and 0.5.
      EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y + p.z * p.z / 0.25f, 1.0f, 1e-4f);
      Vector g{p.x / 4, p.y, p.z / 0.25f};
      const float l = std::sqrt(Dot(g, g));
      EXPECT_NEAR(Dot(Nrm(p), Vector{g.x / l, g.y / l, g.z / l}), 1.0f, 1e-4f) << i;
    }
  }
  // A band keeps to its heights; the capsule's ends are half spheres on the
  // ends of its straight part.
  {
    Block b(Parse("slot 0 TEX_A\ngroup 0\nellipsoid 1 1 2 12 -0.25 0.5"));
    float lo = 10, hi = -10;
    for (int i = 0; i < b.view.VertexCount(); i++) {
      lo = std::min(lo, b.view.Vertices()[i].z);
      hi = std::max(hi, b.view.Vertices()[i].z);
    }
    // The band's limits are fractions of the z radius: -0.25 and 0.5 of 2 give -0.5 and 1.
    EXPECT_NEAR(lo, -0.5f, 1e-5f);
    EXPECT_NEAR(hi, 1.0f, 1e-5f);
  }
  {
    Block b(Parse("slot 0 TEX_A\ngroup 0\ncapsule 0.25 2 12"));
    for (int i = 0; i < b.view.VertexCount(); i++) {
      const PNCT_Vect& p = b.view.Vertices()[i];
      // The length of 2 includes the round ends, so the straight part stops at 1 - 0.25 = 0.75 on
      // either side.
      const float end = p.z > 0 ? 0.75f : -0.75f;
      const float axis = std::fabs(p.z) < 0.75f ? p.z : end;   // the nearest point of the axis
      const Vector off{p.x, p.y, p.z - axis};
      EXPECT_NEAR(std::sqrt(Dot(off, off)), 0.25f, 1e-5f) << i;
      EXPECT_NEAR(Dot(Nrm(p), Vector{off.x / 0.25f, off.y / 0.25f, off.z / 0.25f}), 1.0f, 1e-4f) << i;
      EXPECT_LE(std::fabs(p.z), 1.0f + 1e-5f);
    }
  }
  // A torus: every point lies r from the ring of radius R, every triangle
  // faces away from that ring.
  {
    Block b(Parse("slot 0 TEX_A\ngroup 0\ntorus 1 0.25 12 8"));
    const BfmView& v = b.view;
    // Both ways round repeat their first row at the seam: 12 + 1 by 8 + 1.
    EXPECT_EQ(v.VertexCount(), 13 * 9);
    ASSERT_EQ(v.IndexCount(), 12 * 8 * 2 * 3);
    // The nearest point of the ring of radius 1: p is flattened onto z = 0 and scaled to length 1.
    // It would divide by zero on the axis, which this torus does not come near.
    auto ringPoint = [](const Vector& p) {
      const float l = std::sqrt(p.x * p.x + p.y * p.y);
      return Vector{p.x / l, p.y / l, 0};
    };
    for (int i = 0; i < v.VertexCount(); i++) {
      const Vector p = Pos(v.Vertices()[i]);
      const Vector off = Sub(p, ringPoint(p));
      EXPECT_NEAR(std::sqrt(Dot(off, off)), 0.25f, 1e-5f) << i;
    }
    for (int t = 0; t < v.IndexCount() / 3; t++) {
      const Vector a = Pos(v.Vertices()[v.Indices()[t * 3]]);
      const Vector bb = Pos(v.Vertices()[v.Indices()[t * 3 + 1]]);
      const Vector cc = Pos(v.Vertices()[v.Indices()[t * 3 + 2]]);
      const Vector centroid{(a.x + bb.x + cc.x) / 3, (a.y + bb.y + cc.y) / 3, (a.z + bb.z + cc.z) / 3};
      // Measured from the ring and not from the origin, since the inner side of a torus rightly
      // faces the origin.
      EXPECT_GT(Dot(Cross(Sub(bb, a), Sub(cc, a)), Sub(centroid, ringPoint(centroid))), 0.0f) << t;
    }
  }
}

TEST(BfmWrite, TurnActsAboutXThenYThenZBeforeTheOffset) {
  Block b(Parse(R"(
    group 0
    turn 0 0 90
    offset 1 0 0
    vertex 1 0 0  1 0 0  0 0
    turn 90 90 0
    offset 0 0 0
    vertex 0 1 0  0 1 0  0 0
    turn 0 0 0
    vertex 0 1 0  0 1 0  0 0
    tri 0 1 2
  )"));
  const PNCT_Vect* v = b.view.Vertices();
  // Vertex 0 turns from (1, 0, 0) to (0, 1, 0) and is then moved to (1, 1, 0); its normal turns
  // but does not move. Vertex 1 goes from (0, 1, 0) to (0, 0, 1) about x and on to (1, 0, 0) about
  // y; with y first it would end at (0, 0, 1). Vertex 2 comes out unchanged, because a new turn
  // replaces the last one and does not add to it.
  const float expected[3][6] = {{1, 1, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}};
  for (int i = 0; i < 3; i++) {
    const float got[6] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(got[k], expected[i][k], 1e-6f) << "vertex " << i << " value " << k;
  }
}

TEST(BfmWrite, ConeSidesLeanWithTheSlope) {
  Block b(Parse("group 0\ncone 1 0 1 8"));
  // The cone is centred on its height of 1, so its base lies at z = -0.5.
  const PNCT_Vect& rim = b.view.Vertices()[1];   // the first column's bottom vertex
  EXPECT_NEAR(rim.x, 1.0f, 1e-6f);
  EXPECT_NEAR(rim.z, -0.5f, 1e-6f);
  // Slope 1 in 1: the normal halfway between outward and up.
  EXPECT_NEAR(rim.nx, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(rim.nz, std::sqrt(0.5f), 1e-6f);
}

TEST(BfmWrite, ABoxFaceShowsItsPictureUpright) {
  // The face toward a camera on -y looking along +y: its top-left corner (as
  // the game's view shows it, world +x to the left) carries texture (0, 0).
  Block b(Parse("slot 0 TEX_A\ngroup 0\nbox 1 1 1"));
  const PNCT_Vect* p = b.view.Vertices();
  bool found = false;
  for (int i = 0; i < b.view.VertexCount(); i++) {
    // Picks the face toward -y; an unturned box has exact normals, so no tolerance is needed.
    if (p[i].ny != -1.0f) continue;
    if (p[i].u == 0 && p[i].v == 0) {
      EXPECT_EQ(p[i].x, 0.5f);
      EXPECT_EQ(p[i].z, 0.5f);
      found = true;
    }
  }
  // Without this the test would pass when no vertex of that face carried texture (0, 0).
  EXPECT_TRUE(found);
}

TEST(BfmWrite, CollisionAndSkeletonRoundTrip) {
  Block b(Parse(R"(
    bone HIP 0   0 0 0   0 1 0   0 0 1   1 none
    bone LEG 0   0 0 -1  0 0 -1  0 1 0   2 copy attach
    slot 0 TEX_A
    group 0
    skin 0 0.75 1 0.25
    box 1 1 1
    noskin
    offset 3 0 0
    plane 1 1
    collision
  )"));
  const BfmView& v = b.view;
  ASSERT_EQ(v.BoneCount(), 2);
  // The words after the length become bits of one value, and no other bit may be set.
  EXPECT_EQ(v.Bones()[1].constraint, 0u | BONE_FLAG_COPY_POSITION | BONE_FLAG_ATTACH);
  EXPECT_EQ(v.Bones()[1].length, 2.0f);
  EXPECT_EQ(v.Bones()[1].bindDirection.z, -1.0f);
  EXPECT_EQ(v.Bones()[1].bindUp.y, 1.0f);
  EXPECT_EQ(v.Bones()[0].limit1, 1.0f);
  // Vertex 5 stands for the whole box: a skin line applies to the geometry after it until another
  // skin or noskin.
  EXPECT_EQ(v.Skins()[5].bones[0], 0);
  EXPECT_EQ(v.Skins()[5].bones[1], 1);
  EXPECT_EQ(v.Skins()[5].weights[0], 0.75f);
  // Unused bone places hold -1, since 0 is a real bone.
  EXPECT_EQ(v.Skins()[5].bones[2], -1);
  // The box takes vertices 0 to 23, so 24 is the first of the plane.
  EXPECT_EQ(v.Skins()[24].bones[0], -1) << "noskin";
  // The corner at 0.5 moved by the offset of 3: bind positions are those after the offset.
  EXPECT_EQ(v.BindPositions()[24].x, 3.5f) << "offset along";

  ASSERT_TRUE(v.HasCollision());
  // The 24 vertices of the box fall together into 8 corners. The plane spans x 2.5 to 3.5 and
  // shares none of them.
  EXPECT_EQ(v.CollisionPointCount(), 8 + 4) << "corners shared by position";
  ASSERT_EQ(v.CollisionTriangleCount(), 14);
  // Only the 12 triangles of the box are checked: the plane lies at z = 0 facing +z, so its
  // product with the centroid would be 0.
  for (int t = 0; t < 12; t++) {
    const CollisionTri& tri = v.CollisionTriangles()[t];
    const Vector* pts = v.CollisionPoints();
    const Vector centroid{(pts[tri.points[0]].x + pts[tri.points[1]].x + pts[tri.points[2]].x) / 3,
                          (pts[tri.points[0]].y + pts[tri.points[1]].y + pts[tri.points[2]].y) / 3,
                          (pts[tri.points[0]].z + pts[tri.points[1]].z + pts[tri.points[2]].z) / 3};
    EXPECT_GT(Dot(tri.normal, centroid), 0.0f) << t;
    EXPECT_NEAR(Dot(tri.normal, tri.normal), 1.0f, 1e-5f);
    EXPECT_EQ(tri.edgeFlags, 0);
  }

  // An explicit collision mesh.
  Block c(Parse("slot 0 TEX_A\ngroup 0\nplane 1 1\ncpoint 0 0 0\ncpoint 1 0 0\ncpoint 0 1 0\nctri 0 1 2"));
  EXPECT_EQ(c.view.CollisionPointCount(), 3);
  ASSERT_EQ(c.view.CollisionTriangleCount(), 1);
  // The description gives no normal; the writer derives it from the order of the points, here
  // counter-clockwise seen from +z.
  EXPECT_EQ(c.view.CollisionTriangles()[0].normal.z, 1.0f);
}

TEST(BfmWrite, GroupsShareTheIndexArrayInOrder) {
  Block b(Parse("slot 0 TEX_A\nslot 1 TEX_B\ngroup 1\nbox 1 1 1\ngroup 0\nplane 1 1\ngroup 1\nvertex 0 0 0 0 0 1 0 0\n"
                "vertex 1 0 0 0 0 1 0 0\nvertex 0 1 0 0 0 1 0 0\ntri 0 1 2"));
  // Naming slot 1 again opens a third group and does not add to the first.
  ASSERT_EQ(b.view.GroupCount(), 3);
  const DrawGroup* g = b.view.Groups();
  EXPECT_EQ(g[0].slot, 1);
  EXPECT_EQ(g[1].slot, 0);
  // The box before it used 12 * 3 = 36 indices and 24 vertices.
  EXPECT_EQ(g[1].startIndex, 36);
  EXPECT_EQ(g[1].minVertex, 24);
  EXPECT_EQ(g[1].vertexCount, 4);
  // The plane adds 6 indices and 4 vertices, so this group begins at index 42 and vertex 28.
  EXPECT_EQ(g[2].startIndex, 42);
  EXPECT_EQ(g[2].minVertex, 28) << "tri counts from the group's first vertex";
  EXPECT_EQ(g[2].primitiveCount, 1);
}

TEST(BfmWrite, BadDescriptionsNameTheirLine) {
  struct Case {
    const char* text;
    // A part of the expected message, found anywhere in it. Many cases sit just past a limit: a
    // bevel of 0.6 on a side of 1, a capsule 1.5 long with a diameter of 2, a torus whose ring of
    // 0.2 is smaller than its tube of 0.3, or a colour of 256.
    const char* message;
  } cases[] = {
      {"slot 0 TEX_A\nwobble 1", "line 2: unknown command wobble"},
      {"box 1 1 1", "line 1: geometry before the first group"},
      {"slot 10 TEX_A", "slot outside 0..9"},
      {"slot 1.5 TEX_A", "slot outside 0..9"},
      {"slot 0 TEX_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "longer than 31"},
      {"group 0\nvertex 0 0 0 0 0 1 0 0\ntri 0 1 2", "no such vertex in the group"},
      {"group 0\nvertex 0 0 0 0 0 1 0 0\ntri 0 0 x", "\"x\" is not a number"},
      {"group 0\nbevelcube 1 0.6", "bevel"},
      {"group 0\ngrid 1 1 0 3", "cells"},
      {"group 0\ncylinder 1 1 2", "segments"},
      {"group 0\ncone 0 0 1 8", "radii"},
      {"group 0\ncone 1 -1 1 8", "radii"},
      {"group 0\nsphere 1 3", "segments"},
      {"group 0\nellipsoid 1 1 0 8", "radii"},
      {"group 0\nellipsoid 1 1 1 8 0.5", "ellipsoid RX RY RZ"},
      {"group 0\nellipsoid 1 1 1 8 0.5 0.2", "band"},
      {"group 0\nellipsoid 1 1 1 8 -2 1", "band"},
      {"group 0\ncapsule 1 1.5 8", "diameter"},
      {"group 0\ntorus 0.2 0.3 8 8", "wider than its tube"},
      {"group 0\ntorus 1 0.3 8 2", "sides"},
      {"turn 0 0", "turn needs 3 numbers"},
      {"colour 0 0 0 256", "colour values"},
      {"bone ABCDE 0 0 0 0 0 1 0 0 0 1 1", "tag"},
      {"bone A 0 0 0 0 0 1 0 0 0 1 1 sideways", "unknown bone flag sideways"},
      {"bone A 0 0 0 0 0 1 0 0 0 1", "bone TAG"},
      {"skin 0", "skin B W"},
      {"group 0\nplane 1 1\ncollision\ncpoint 0 0 0", "cannot be mixed"},
      {"radius -1", "not negative"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
    BfmwMesh mesh;
    std::string error;
    EXPECT_FALSE(BFMW_Parse(c.text, &mesh, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(BfmWrite, MeshesTheGameWouldRefuseAreNotWritten) {
  struct Case {
    const char* text;
    // These texts are well formed and fail only as a whole mesh: a parent 5 or a skin bone 3 where
    // there is one bone, or a collision triangle over a single point.
    const char* message;
  } cases[] = {
      {"slot 0 TEX_A", "no vertices"},
      {"group 0\nvertex 0 0 0 0 0 1 0 0", "no triangles"},
      {"bone A 5 0 0 0 0 1 0 0 0 1 1\ngroup 0\nplane 1 1", "parent"},
      {"bone A 0 0 0 0 0 1 0 0 0 1 1\ngroup 0\nskin 3 1\nplane 1 1", "skin names a bone"},
      {"group 0\nplane 1 1\ncpoint 0 0 0\nctri 0 1 2", "collision triangle"},
  };
  for (const Case& c : cases) {
    BfmwMesh mesh;
    std::string error;
    // The parser has to accept the text, so that the refusal below is known to come from the
    // build.
    ASSERT_TRUE(BFMW_Parse(c.text, &mesh, &error)) << c.text << ": " << error;
    std::vector<uint8_t> out;
    EXPECT_FALSE(BFMW_Build(mesh, &out, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
  BfmwMesh big;
  // A triangle is needed here, or the mesh could be refused for having none and not for its size.
  big.groups.push_back(BfmwGroup{0, {0, 1, 2}});
  // A 16-bit index reaches 65535, which allows 65536 vertices; this is one more.
  big.vertices.resize(65537);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(BFMW_Build(big, &out, &error));
  EXPECT_NE(error.find("16-bit"), std::string::npos);
}

TEST(BfmWrite, TheContentsRedBlockIsAValidBlock) {
  std::FILE* f = std::fopen(ZEMBROLA_SOURCE_DIR "/content/meshes/color01.mesh", "rb");
  // Stops the test here, as reading from a null file would crash.
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  Block b(Parse(text));
  EXPECT_STREQ(b.view.SlotName(0), "TEX_BLOCK_RED");
  EXPECT_TRUE(b.view.HasCollision());
  // It stands on its cell: from the middle of the bottom face up to the top.
  EXPECT_GT(b.view.Radius(), 0.95f);
  // The far top corner of a full cell is sqrt(0.25 + 0.25 + 1), about 1.225, from the origin, and
  // the block must stay short of it. A unit cube centred on the origin would reach only 0.866 and
  // fail the lower limit, so the two together show where the block stands.
  EXPECT_LT(b.view.Radius(), std::sqrt(0.5f * 0.5f * 2.0f + 1.0f));
}

}  // namespace
