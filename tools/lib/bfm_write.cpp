// Mesh blocks: the generators, the description reader and the writer of the
// game's BFM layout.
#include "tools/lib/bfm_write.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>

#include "render/bfm.h"
#include "tools/lib/recipe.h"

namespace {

using Vec = std::array<float, 3>;

// The vector helpers take and return plain arrays of three floats by value, so calls nest freely
// and a result may replace its own argument.
Vec Add(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Mul(Vec a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(Vec a, Vec b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// A zero vector comes back unchanged instead of being divided by 0. BFMW_Build leans on this: a
// collision triangle without area gets a zero normal there, not NaN.
Vec Unit(Vec a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0 ? Mul(a, 1.0f / l) : a;
}
Vec Abs(Vec a) { return {std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])}; }
Vec PositionOf(const BfmwVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec NormalOf(const BfmwVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// Appends a vertex placed by the brush; gives its index.
uint32_t PutVertex(BfmwMesh* mesh, const BfmwBrush& brush, Vec p, Vec n, float u, float v) {
  BfmwVertex out;
  for (int i = 0; i < 3; i++) {
    // Position and normal go through the same rows of the turn, but the offset moves the position
    // alone; a direction has no place. As the turn is a rotation, a unit normal stays unit.
    const Vec row{brush.turn[i][0], brush.turn[i][1], brush.turn[i][2]};
    out.position[i] = Dot(row, p) + brush.offset[i];
    out.normal[i] = Dot(row, n);
  }
  std::memcpy(out.colour, brush.colour, 4);
  out.u = u;
  out.v = v;
  mesh->vertices.push_back(out);
  // The skin record goes in beside its vertex, so skins and vertices keep the same length and
  // index. BFMW_Build refuses a boned mesh where the two counts differ.
  mesh->skins.push_back(brush.skin);
  return (uint32_t)mesh->vertices.size() - 1;
}

// A triangle turned, if need be, to face along its vertex normals.
void PutTri(BfmwMesh* mesh, size_t g, uint32_t a, uint32_t b, uint32_t c) {
  const BfmwVertex &va = mesh->vertices[a], &vb = mesh->vertices[b], &vc = mesh->vertices[c];
  // The cross product gives the side the winding faces. For a (0,0,0), b (0,1,0), c (1,0,0) it is
  // (0,0,-1); with normals along +z the dot product is -3, so b and c change places. Generators
  // can therefore pass corners in either order, but their vertex normals must already be in the
  // mesh. A product of exactly 0 keeps the order given.
  const Vec face = Cross(Sub(PositionOf(vb), PositionOf(va)), Sub(PositionOf(vc), PositionOf(va)));
  const Vec normals = Add(Add(NormalOf(va), NormalOf(vb)), NormalOf(vc));
  if (Dot(face, normals) < 0) std::swap(b, c);
  mesh->groups[g].indices.insert(mesh->groups[g].indices.end(), {a, b, c});
}

// Corners top-left, top-right, bottom-left, bottom-right.
void PutQuad(BfmwMesh* mesh, size_t g, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
  // The two triangles share the diagonal from top-right to bottom-left. BFMW_Parse splits an
  // explicit quad the same way.
  PutTri(mesh, g, tl, tr, bl);
  PutTri(mesh, g, bl, tr, br);
}

// The picture axes of a face of normal n: u across, v up, u x v = -n, so
// that (tr - tl) x (bl - tl) points along n.
void FaceAxes(Vec n, Vec* u, Vec* v) {
  // Only a normal whose z strictly dominates takes y as its up axis; others take +z. For n = +x
  // this gives v = +z and u = -y, for n = +z it gives v = +y and u = -x. The axes are square to n
  // only when n lies along an axis, which holds for the callers here.
  const Vec a = Abs(n);
  *v = (a[2] > a[0] && a[2] > a[1]) ? Vec{0, n[2] > 0 ? 1.0f : -1.0f, 0} : Vec{0, 0, 1};
  *u = Unit(Cross(n, *v));
}

// One flat face: centre c, half extents hu, hv along its axes.
void PutFace(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, Vec c, Vec n, float hu, float hv) {
  Vec u, v;
  FaceAxes(n, &u, &v);
  // Texture coordinates start with 0,0 at the top left and end with 1,1 at the bottom right, so v
  // grows downwards while the axis v points up.
  const uint32_t tl = PutVertex(mesh, brush, Add(c, Add(Mul(u, -hu), Mul(v, hv))), n, 0, 0);
  const uint32_t tr = PutVertex(mesh, brush, Add(c, Add(Mul(u, hu), Mul(v, hv))), n, 1, 0);
  const uint32_t bl = PutVertex(mesh, brush, Add(c, Add(Mul(u, -hu), Mul(v, -hv))), n, 0, 1);
  const uint32_t br = PutVertex(mesh, brush, Add(c, Add(Mul(u, hu), Mul(v, -hv))), n, 1, 1);
  PutQuad(mesh, g, tl, tr, bl, br);
}

// Outward normals of a box's six sides, walked by both BFMW_Box and BFMW_BevelBox.
const Vec AXES[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

}  // namespace

/*---- generators ----*/

void BFMW_SetTurn(BfmwBrush* brush, float x, float y, float z) {
  // Angles come in degrees. A turn of 90 about z makes the first column (0,1,0), so +x ends up on
  // +y. The matrix is stored by rows, the way PutVertex reads it, and replaces the brush's earlier
  // turn instead of adding to it.
  const float d = 3.1415927f / 180.0f;
  const float cx = std::cos(x * d), sx = std::sin(x * d), cy = std::cos(y * d), sy = std::sin(y * d);
  const float cz = std::cos(z * d), sz = std::sin(z * d);
  // Rz Ry Rx on column vectors: about x first, then y, then z.
  const float m[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                         {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                         {-sy, cy * sx, cy * cx}};
  std::memcpy(brush->turn, m, sizeof m);
}

void BFMW_Box(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, float sz) {
  // Each side gets four vertices of its own, 24 in all, because a corner shared by three sides
  // could not hold three flat normals. Taking the absolute axes against the half sizes picks the
  // right extent: for sides 2, 4, 6 the +x face has its centre at (1,0,0), 2 to either side along
  // y and 3 along z.
  const Vec h{sx / 2, sy / 2, sz / 2};
  for (const Vec& n : AXES) {
    Vec u, v;
    FaceAxes(n, &u, &v);
    const Vec c{n[0] * h[0], n[1] * h[1], n[2] * h[2]};
    PutFace(mesh, g, brush, c, n, Dot(Abs(u), h), Dot(Abs(v), h));
  }
}

void BFMW_BevelCube(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float size, float bevel) {
  BFMW_BevelBox(mesh, g, brush, size, size, size, bevel);
}

void BFMW_BevelBox(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, float sz, float bevel) {
  // The shape has 6 faces, 12 edge strips and 8 corner triangles, each with its own vertices so
  // the facets shade flat: 24 + 48 + 24 = 96 vertices and 12 + 24 + 8 = 44 triangles.
  const Vec h{sx / 2, sy / 2, sz / 2};
  // Half sizes less the bevel. The bevel has to stay under half the smallest side, which
  // BFMW_Parse checks and this function does not; beyond that these values turn negative and the
  // facets cross over.
  const Vec in{h[0] - bevel, h[1] - bevel, h[2] - bevel};
  // Texture coordinates: each facet projected on the picture of its
  // dominant axis, stretched over the box's face.
  auto put = [&](Vec p, Vec n) {
    const Vec a = Abs(n);
    Vec face{0, 0, 0};
    // Ties go to the lower axis, so the edge between the x and y faces uses the x picture and a
    // corner, with three equal parts, does too.
    const int axis = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
    face[axis] = n[axis] > 0 ? 1.0f : -1.0f;
    Vec fu, fv;
    FaceAxes(face, &fu, &fv);
    // The middle of the face maps to 0.5 and its rim to 0 and 1. On the +x face of a 2, 4, 6 box
    // the width is 4, so a point at y = -2 gets u = 0.5 + 2/4 = 1, and one at z = 3 gets v = 0.5 -
    // 3/6 = 0. Bevel points thus continue the picture of the face.
    const float su = 2 * Dot(Abs(fu), h), sv = 2 * Dot(Abs(fv), h);
    return PutVertex(mesh, brush, p, n, 0.5f + Dot(p, fu) / su, 0.5f - Dot(p, fv) / sv);
  };
  auto mul = [](Vec a, Vec b) { return Vec{a[0] * b[0], a[1] * b[1], a[2] * b[2]}; };
  // Faces, inset by the bevel.
  for (const Vec& n : AXES) {
    Vec u, v;
    FaceAxes(n, &u, &v);
    // The centre sits at the full half size while the corners reach no further than the inset,
    // which leaves the gap the edge strips and corners fill.
    const Vec c = mul(n, h);
    const float iu = Dot(Abs(u), in), iv = Dot(Abs(v), in);
    const uint32_t tl = put(Add(c, Add(Mul(u, -iu), Mul(v, iv))), n);
    const uint32_t tr = put(Add(c, Add(Mul(u, iu), Mul(v, iv))), n);
    const uint32_t bl = put(Add(c, Add(Mul(u, -iu), Mul(v, -iv))), n);
    const uint32_t br = put(Add(c, Add(Mul(u, iu), Mul(v, -iv))), n);
    PutQuad(mesh, g, tl, tr, bl, br);
  }
  // Edges: between the faces of axes a1 and a2 (signs s1, s2), along a3.
  for (int a1 = 0; a1 < 3; a1++) {
    for (int a2 = a1 + 1; a2 < 3; a2++) {
      // The three axis numbers add up to 3, so this is the one left over: for axes 0 and 2 it is
      // 1.
      const int a3 = 3 - a1 - a2;
      for (float s1 : {1.0f, -1.0f}) {
        for (float s2 : {1.0f, -1.0f}) {
          Vec n{0, 0, 0};
          n[a1] = s1;
          n[a2] = s2;
          n = Unit(n);
          // A point on the first face is at full size along a1 and inset along a2; on the second
          // face it is the other way round. Along a3 both stop at the inset, where the corner
          // triangle begins. The positions match the corners of the faces exactly, so no crack
          // opens.
          auto point = [&](bool onFirst, float s3) {
            Vec p{0, 0, 0};
            p[a1] = s1 * (onFirst ? h[a1] : in[a1]);
            p[a2] = s2 * (onFirst ? in[a2] : h[a2]);
            p[a3] = s3 * in[a3];
            return put(p, n);
          };
          const uint32_t p0 = point(true, 1), p1 = point(true, -1), q0 = point(false, 1), q1 = point(false, -1);
          // No care for the signs is needed in the corner order: mirrored strips wind the other
          // way, and PutTri turns them by their normals.
          PutTri(mesh, g, p0, p1, q0);
          PutTri(mesh, g, q0, p1, q1);
        }
      }
    }
  }
  // Corners.
  for (float cx : {1.0f, -1.0f}) {
    for (float cy : {1.0f, -1.0f}) {
      for (float cz : {1.0f, -1.0f}) {
        const Vec s{cx, cy, cz};
        const Vec n = Unit(s);
        uint32_t corner[3];
        for (int axis = 0; axis < 3; axis++) {
          // The three points of a corner lie on the three faces that meet there: one coordinate is
          // pushed out to the full half size and the other two stay inset.
          Vec p = mul(s, in);
          p[axis] = s[axis] * h[axis];
          corner[axis] = put(p, n);
        }
        PutTri(mesh, g, corner[0], corner[1], corner[2]);
      }
    }
  }
}

void BFMW_Plane(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy) {
  BFMW_Grid(mesh, g, brush, sx, sy, 1, 1);
}

void BFMW_Grid(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float sx, float sy, int nx, int ny) {
  if (nx < 1 || ny < 1) return;
  const Vec n{0, 0, 1};
  Vec u, v;
  FaceAxes(n, &u, &v);
  // The mesh may already hold other shapes, so the indices below count from here.
  const uint32_t first = (uint32_t)mesh->vertices.size();
  for (int j = 0; j <= ny; j++) {
    for (int i = 0; i <= nx; i++) {
      const float fu = (float)i / (float)nx, fv = (float)j / (float)ny;
      // The cosine with u or v picks whichever side runs along that axis. As u is -x for a face
      // towards +z, the first vertex lies at (+sx/2, +sy/2), and the rows then run towards -x and
      // -y.
      const Vec p = Add(Mul(u, (fu - 0.5f) * std::fabs(Dot(u, Vec{sx, sy, 0}))),
                        Mul(v, (0.5f - fv) * std::fabs(Dot(v, Vec{sx, sy, 0}))));
      PutVertex(mesh, brush, p, n, fu, fv);
    }
  }
  // A row has one vertex more than it has cells. With nx = 2 and ny = 1 there are 6 vertices, and
  // the second cell uses first + 1, + 2, + 4 and + 5.
  const uint32_t row = (uint32_t)nx + 1;
  for (int j = 0; j < ny; j++)
    for (int i = 0; i < nx; i++) {
      const uint32_t tl = first + (uint32_t)j * row + (uint32_t)i;
      PutQuad(mesh, g, tl, tl + 1, tl + row, tl + row + 1);
    }
}

void BFMW_Cylinder(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, float height, int segments) {
  // Equal radii make the lean of the side normals 0, so they point straight out.
  BFMW_Cone(mesh, g, brush, radius, radius, height, segments);
}

void BFMW_Cone(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float bottom, float top, float height,
               int segments) {
  if (segments < 3) segments = 3;
  const float h = height / 2;
  const float step = 6.2831855f / (float)segments;
  // Side normals lean by the slope, so a cone shades as one smooth surface.
  const float lean = height > 0 ? (bottom - top) / height : 0.0f;
  // The side, with a seam column so the picture wraps once.
  const uint32_t side = (uint32_t)mesh->vertices.size();
  // One column more than there are segments: the last repeats the first position with u = 1
  // instead of 0. The remainder takes its angle back to exactly 0, so both columns get identical
  // positions and the seam stays closed.
  for (int k = 0; k <= segments; k++) {
    const float a = step * (float)(k % segments);
    const float c = std::cos(a), sn = std::sin(a);
    // With bottom 1, top 0 and height 2 the lean is 0.5. The side then rises by (-1, 0, 2) and the
    // normal before scaling is (1, 0, 0.5), whose product is -1 + 1 = 0, so it stands square on
    // the slope.
    const Vec n = Unit(Vec{c, sn, lean});
    const float u = (float)k / (float)segments;
    PutVertex(mesh, brush, Vec{c * top, sn * top, h}, n, u, 0);
    PutVertex(mesh, brush, Vec{c * bottom, sn * bottom, -h}, n, u, 1);
  }
  for (int k = 0; k < segments; k++) {
    // Columns are stored as top and bottom pairs, so the next column starts two vertices on.
    const uint32_t t0 = side + (uint32_t)k * 2, b0 = t0 + 1, t1 = t0 + 2, b1 = t0 + 3;
    // At a point one of the quad's two triangles has no area.
    if (top > 0) PutTri(mesh, g, t0, t1, b0);
    if (bottom > 0) PutTri(mesh, g, b0, t1, b1);
  }
  // The caps; a point has none.
  for (float s : {1.0f, -1.0f}) {
    const float radius = s > 0 ? top : bottom;
    if (radius <= 0) continue;
    const Vec n{0, 0, s};
    const uint32_t centre = PutVertex(mesh, brush, Vec{0, 0, s * h}, n, 0.5f, 0.5f);
    const uint32_t ring = (uint32_t)mesh->vertices.size();
    // The rim needs no seam column, since a cap's picture is laid flat over the disc and does not
    // wrap; the remainder below joins the last point to the first. The vertices are separate from
    // the side's because their normals point along z.
    for (int k = 0; k < segments; k++) {
      const float a = step * (float)k;
      const float c = std::cos(a), sn = std::sin(a);
      PutVertex(mesh, brush, Vec{c * radius, sn * radius, s * h}, n, 0.5f + 0.5f * c, 0.5f - 0.5f * sn);
    }
    for (int k = 0; k < segments; k++)
      PutTri(mesh, g, centre, ring + (uint32_t)k, ring + (uint32_t)((k + 1) % segments));
  }
}

namespace {

// One row of a lathed surface: the polar angle from +z and a lift along z.
struct LatheRow {
  float polar;
  float lift;
};

// A surface swept round z through the rows, top first: the ellipsoid of
// radii r at each row's polar angle, lifted by the row's lift. A row at a
// pole is one point, so the triangles that would meet it with no area are
// left out.
void PutLathe(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, const Vec& r, int segments,
              const std::vector<LatheRow>& rows) {
  const float around = 6.2831855f / (float)segments;
  // With equal radii the direction is the unit normal already, so dividing by the radii is
  // skipped; with unequal ones no radius may be 0. There must be at least two rows, because v
  // divides by their count less one.
  const bool round = r[0] == r[1] && r[1] == r[2];
  const uint32_t first = (uint32_t)mesh->vertices.size();
  std::vector<bool> pole(rows.size());
  for (size_t j = 0; j < rows.size(); j++) {
    const float polar = rows[j].polar;
    const float sp = std::sin(polar), cp = std::cos(polar);
    // The sine of the float nearest to pi is not exactly 0, so the lower pole needs a tolerance to
    // be recognised.
    pole[j] = std::fabs(sp) < 1e-6f;
    for (int k = 0; k <= segments; k++) {
      const float a = around * (float)(k % segments);
      const Vec d{sp * std::cos(a), sp * std::sin(a), cp};
      // On an ellipsoid the normal leans by the inverse radii.
      const Vec n = round ? d : Unit(Vec{d[0] / r[0], d[1] / r[1], d[2] / r[2]});
      // The lift moves the row's points without touching their normals, which is what lets a
      // capsule pull its two halves apart and still shade smoothly.
      const Vec p{d[0] * r[0], d[1] * r[1], d[2] * r[2] + rows[j].lift};
      PutVertex(mesh, brush, p, n, (float)k / (float)segments, (float)j / (float)(rows.size() - 1));
    }
  }
  const uint32_t row = (uint32_t)segments + 1;
  for (size_t j = 0; j + 1 < rows.size(); j++)
    for (int k = 0; k < segments; k++) {
      const uint32_t tl = first + (uint32_t)j * row + (uint32_t)k;
      // Of each quad this triangle has its edge on the upper row and the next one has its edge on
      // the lower row, so a pole at the top drops the first and a pole at the bottom the second.
      if (!pole[j]) PutTri(mesh, g, tl, tl + 1, tl + row);
      if (!pole[j + 1]) PutTri(mesh, g, tl + row, tl + 1, tl + row + 1);
    }
}

}  // namespace

void BFMW_Sphere(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, int segments) {
  // The full band from -1 to 1 makes BFMW_Ellipsoid take its branch for whole shapes.
  BFMW_Ellipsoid(mesh, g, brush, radius, radius, radius, segments, -1.0f, 1.0f);
}

void BFMW_Ellipsoid(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float rx, float ry, float rz, int segments,
                    float low, float high) {
  if (segments < 4) segments = 4;
  // The band is given as heights from -1 to 1 in units of rz, and the arc cosine turns a height
  // into a polar angle. A larger height is a smaller angle, so high becomes the top row. Where the
  // band cuts the shape it stays open; no cap is added.
  low = std::clamp(low, -1.0f, 1.0f);
  high = std::clamp(high, low, 1.0f);
  // The whole shape has segments / 2 rings from pole to pole; a band keeps
  // its share of them, at least one.
  const float top = std::acos(high), bottom = std::acos(low);
  const float full = 3.1415927f;
  int rings = segments / 2;
  // With 16 segments the whole shape has 8 rings. The upper half, low 0 and high 1, spans pi/2 of
  // pi and gets 4 of them.
  if (top > 0.0f || bottom < full) rings = std::max(1, (int)std::lround((float)rings * (bottom - top) / full));
  std::vector<LatheRow> rows;
  for (int j = 0; j <= rings; j++) {
    // The whole sphere's rows are the exact multiples of its ring angle.
    const float polar = top == 0.0f && bottom == full ? full / (float)rings * (float)j
                                                       : top + (bottom - top) * (float)j / (float)rings;
    rows.push_back(LatheRow{polar, 0.0f});
  }
  PutLathe(mesh, g, brush, Vec{rx, ry, rz}, segments, rows);
}

void BFMW_Capsule(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float radius, float height, int segments) {
  if (segments < 4) segments = 4;
  const int half = std::max(1, segments / 4);   // rings of each round end
  // How far each round end moves from the middle. Radius 1 and height 6 give 2, so the tip is at z
  // = 3. A height under the diameter gives 0, and the result is a plain sphere of that radius.
  const float lift = std::max(0.0f, height / 2 - radius);
  const float step = 1.5707964f / (float)half;
  std::vector<LatheRow> rows;
  for (int j = 0; j <= half; j++) rows.push_back(LatheRow{step * (float)j, lift});
  // The equator row is written a second time with the opposite lift. The band between the two
  // equators is the straight side, so the sides need no code of their own. With 16 segments there
  // are 4 rings an end and 10 rows altogether.
  for (int j = half; j <= 2 * half; j++) rows.push_back(LatheRow{step * (float)j, -lift});
  PutLathe(mesh, g, brush, Vec{radius, radius, radius}, segments, rows);
}

void BFMW_Torus(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, float major, float minor, int segments,
                int sides) {
  if (segments < 3) segments = 3;
  if (sides < 3) sides = 3;
  const float around = 6.2831855f / (float)segments, tube = 6.2831855f / (float)sides;
  const uint32_t first = (uint32_t)mesh->vertices.size();
  // The surface closes in both directions, so there is an extra row as well as an extra column.
  // The remainders bring their angles back to 0, and only the texture coordinates differ from the
  // first ones.
  for (int j = 0; j <= sides; j++) {
    const float b = tube * (float)(j % sides);
    const float cb = std::cos(b), sb = std::sin(b);
    for (int k = 0; k <= segments; k++) {
      const float a = around * (float)(k % segments);
      const float ca = std::cos(a), sa = std::sin(a);
      const Vec n{cb * ca, cb * sa, sb};
      // The tube's circle starts on the outside of the ring. With major 3 and minor 1 the distance
      // from the axis runs from 4 on the outside to 2 on the inside. BFMW_Parse keeps major above
      // minor so that the tube does not reach the axis.
      const Vec p{(major + minor * cb) * ca, (major + minor * cb) * sa, minor * sb};
      PutVertex(mesh, brush, p, n, (float)k / (float)segments, (float)j / (float)sides);
    }
  }
  const uint32_t row = (uint32_t)segments + 1;
  for (int j = 0; j < sides; j++)
    for (int k = 0; k < segments; k++) {
      const uint32_t tl = first + (uint32_t)j * row + (uint32_t)k;
      PutQuad(mesh, g, tl, tl + 1, tl + row, tl + row + 1);
    }
}

void BFMW_Lathe(BfmwMesh* mesh, size_t g, const BfmwBrush& brush, int segments, float from, float to,
                const std::vector<std::array<float, 2>>& profile) {
  // A surface needs a segment and a profile of two points; with less, nothing is added to the
  // mesh.
  if (segments < 1 || profile.size() < 2) return;
  float sweep = to - from;
  // A sweep of 360 degrees or more is cut to one full round, keeping its direction, and then needs
  // no end faces.
  const bool whole = std::fabs(sweep) >= 360.0f;
  if (whole) sweep = sweep < 0 ? -360.0f : 360.0f;
  const float start = from * 0.017453292f, step = sweep * 0.017453292f / (float)segments;
  // v runs along the profile by its length.
  std::vector<float> along(profile.size(), 0.0f);
  // The points (1,0), (1,3), (5,6) have bands 3 and 5 long, so the running lengths are 0, 3, 8 and
  // the middle point gets v = 0.375. Spacing v by length keeps the picture from stretching on long
  // bands.
  for (size_t k = 1; k < profile.size(); k++)
    along[k] = along[k - 1] + std::hypot(profile[k][0] - profile[k - 1][0], profile[k][1] - profile[k - 1][1]);
  // If the points coincide the length is 0; dividing by 1 instead keeps v finite.
  const float length = along.back() > 0 ? along.back() : 1.0f;
  for (size_t k = 0; k + 1 < profile.size(); k++) {
    const float r0 = profile[k][0], z0 = profile[k][1], r1 = profile[k + 1][0], z1 = profile[k + 1][1];
    const float dr = r1 - r0, dz = z1 - z0;
    // A repeated point gives a band without direction, and the normal below would divide by 0.
    if (dr == 0 && dz == 0) continue;
    // Each band is flat across: the outside lies to the left of the profile's way.
    const float l = std::hypot(dr, dz), nr = -dz / l, nz = dr / l;
    // Neighbouring bands do not share vertices, so the edge between them stays sharp.
    const uint32_t first = (uint32_t)mesh->vertices.size();
    for (int s = 0; s <= segments; s++) {
      const float a = start + step * (float)s;
      const float c = std::cos(a), sn = std::sin(a);
      // The picture covers a full round, so a sweep of 90 degrees uses a quarter of it, u from 0
      // to 0.25.
      const float u = (float)s / (float)segments * std::fabs(sweep) / 360.0f;
      const Vec n{nr * c, nr * sn, nz};
      PutVertex(mesh, brush, Vec{r0 * c, r0 * sn, z0}, n, u, along[k] / length);
      PutVertex(mesh, brush, Vec{r1 * c, r1 * sn, z1}, n, u, along[k + 1] / length);
    }
    for (int s = 0; s < segments; s++) {
      const uint32_t a0 = first + 2 * (uint32_t)s, a1 = a0 + 1, b0 = a0 + 2, b1 = a0 + 3;
      // Where the profile touches the axis one of the two has no area.
      if (r0 > 0) PutTri(mesh, g, a0, b0, a1);
      if (r1 > 0) PutTri(mesh, g, a1, b0, b1);
    }
  }
  if (whole) return;
  // A part sweep is closed at both ends by a fan from the profile's middle.
  float mr = 0, mz = 0;
  // The mean of the points is the hub of the fan. The fan fills the outline exactly only if its
  // edges can be seen from that hub.
  for (const auto& p : profile) {
    mr += p[0];
    mz += p[1];
  }
  mr /= (float)profile.size();
  mz /= (float)profile.size();
  for (int end = 0; end < 2; end++) {
    const float a = start + (end ? step * (float)segments : 0.0f);
    const float c = std::cos(a), sn = std::sin(a);
    // The end faces point away from the swept part: backwards at the start, forwards at the end,
    // and the reverse for a negative sweep. From 0 to 90 degrees the start faces (0,-1,0) and the
    // end (-1,0,0).
    const float out = (end ? 1.0f : -1.0f) * (sweep > 0 ? 1.0f : -1.0f);
    const Vec n{-sn * out, c * out, 0};
    const uint32_t centre = PutVertex(mesh, brush, Vec{mr * c, mr * sn, mz}, n, 0.5f, 0.5f);
    const uint32_t first = (uint32_t)mesh->vertices.size();
    // These coordinates are the raw r and z of the profile, not scaled to 0..1 as on the bands.
    for (const auto& p : profile) PutVertex(mesh, brush, Vec{p[0] * c, p[0] * sn, p[1]}, n, p[0], p[1]);
    for (size_t k = 0; k < profile.size(); k++) {
      // The last point joins the first, which closes an open profile. If the profile already ends
      // where it began, that edge has no length and is left out.
      const size_t next = (k + 1) % profile.size();
      if (profile[k] == profile[next]) continue;
      PutTri(mesh, g, centre, first + (uint32_t)k, first + (uint32_t)next);
    }
  }
}

void BFMW_CollisionFromGroups(BfmwMesh* mesh) {
  mesh->collision = true;
  // Points and triangles from an earlier call or set by hand are replaced, not added to.
  mesh->collisionPoints.clear();
  mesh->collisionTris.clear();
  // Vertices at exactly equal positions become one point, whatever their normals or texture
  // coordinates. A box's 24 vertices give 8 points. Nearby but unequal positions stay apart.
  std::map<Vec, int32_t> shared;
  auto point = [&](uint32_t vertex) {
    const Vec p = PositionOf(mesh->vertices[vertex]);
    auto found = shared.find(p);
    if (found != shared.end()) return found->second;
    const int32_t index = (int32_t)mesh->collisionPoints.size();
    mesh->collisionPoints.push_back(p);
    shared[p] = index;
    return index;
  };
  for (const BfmwGroup& group : mesh->groups) {
    for (size_t i = 0; i + 2 < group.indices.size(); i += 3) {
      if (group.indices[i] >= mesh->vertices.size() || group.indices[i + 1] >= mesh->vertices.size() ||
          group.indices[i + 2] >= mesh->vertices.size())
        continue;   // BFMW_Build reports it
      BfmwCollisionTri tri;
      for (int k = 0; k < 3; k++) tri.points[k] = point(group.indices[i + (size_t)k]);
      // A zero normal asks BFMW_Build to work it out from the winding.
      for (float& f : tri.normal) f = 0;
      mesh->collisionTris.push_back(tri);
    }
  }
}

/*---- the writer ----*/

namespace {

// Writes fields by byte offset, not by pointer, because Reserve may move the buffer while an
// offset stays good. The Put methods do no bounds check, so the room must have been reserved
// first. Values go out in the byte order of the machine that runs the tool.
struct Writer {
  std::vector<uint8_t>& out;
  void Put32(size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
  void PutI32(size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); }
  void PutF(size_t at, float v) { std::memcpy(out.data() + at, &v, 4); }
  void Put16(size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }
  // Room for n bytes on a 4-byte boundary; gives where.
  size_t Reserve(size_t n) {
    // Rounds up to the next multiple of 4: a size of 13 gives 16, and 16 stays 16. Padding and new
    // room are filled with zeros, so a field that is not written reads as 0.
    const size_t at = (out.size() + 3) & ~(size_t)3;
    out.resize(at + n, 0);
    return at;
  }
};

// Gives false so that a check can report and return in one statement; the caller may pass no error
// string.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool BFMW_Build(const BfmwMesh& mesh, std::vector<uint8_t>* out, std::string* error) {
  // The checks come before the output is touched, so a refused mesh leaves the caller's buffer as
  // it was. The writing below relies on them and does not look at ranges again.
  const size_t vertexCount = mesh.vertices.size();
  if (vertexCount == 0) return Fail(error, "the mesh has no vertices");
  if (vertexCount > 65536) return Fail(error, "more than 65536 vertices (indices are 16-bit)");
  size_t indexCount = 0;
  for (const BfmwGroup& group : mesh.groups) {
    if (group.slot < 0 || group.slot >= BFM_SLOTS) return Fail(error, "a group's slot is outside 0..9");
    if (group.indices.size() % 3) return Fail(error, "a group's index count is not a multiple of 3");
    for (uint32_t i : group.indices)
      if (i >= vertexCount) return Fail(error, "a triangle names a vertex that does not exist");
    indexCount += group.indices.size();
  }
  if (indexCount == 0) return Fail(error, "the mesh has no triangles");
  for (int s = 0; s < BFM_SLOTS; s++)
    if (mesh.slots[s].size() >= (size_t)BFM_SLOT_NAME_SIZE) return Fail(error, "slot name longer than 31 characters");
  // Skin records matter only with bones. Without bones they are neither checked nor written,
  // although the generators add one for each vertex.
  const bool boned = !mesh.bones.empty();
  if (boned && mesh.skins.size() != vertexCount) return Fail(error, "bones need one skin record a vertex");
  for (size_t b = 0; b < mesh.bones.size(); b++) {
    // A bone may name itself as parent, so a first bone with parent 0 passes.
    if (mesh.bones[b].parent >= mesh.bones.size()) return Fail(error, "a bone's parent does not exist");
    if (mesh.bones[b].tag.size() > 4) return Fail(error, "a bone tag is longer than 4 characters");
  }
  if (boned)
    for (const BfmwSkin& skin : mesh.skins)
      for (int32_t bone : skin.bones)
        if (bone < -1 || bone >= (int32_t)mesh.bones.size()) return Fail(error, "a skin names a bone that does not exist");
  // Besides existing, a point must have an index up to 32767, since the file stores it as a signed
  // 16-bit number.
  for (const BfmwCollisionTri& tri : mesh.collisionTris)
    for (int32_t p : tri.points)
      if (p < 0 || (size_t)p >= mesh.collisionPoints.size() || p > 32767)
        return Fail(error, "a collision triangle names a point that does not exist");

  out->assign(BFM_HEADER_SIZE, 0);
  Writer w{*out};
  std::memcpy(out->data(), "BFM", 3);
  (*out)[BFM_AT_VERSION] = BFM_VERSION;

  // Vertices, with the bounds.
  float radius = 0, lo[3], hi[3];
  // The box starts from the first vertex and not from 0, or a mesh lying away from the origin
  // would get a box stretched to reach it.
  for (int i = 0; i < 3; i++) lo[i] = hi[i] = mesh.vertices[0].position[i];
  // A vertex takes 36 bytes: position at 0, normal at 12, colour at 24 and the texture pair at 28
  // and 32.
  const size_t vertexAt = w.Reserve(vertexCount * 36);
  for (size_t i = 0; i < vertexCount; i++) {
    const BfmwVertex& v = mesh.vertices[i];
    const size_t at = vertexAt + i * 36;
    for (int k = 0; k < 3; k++) {
      w.PutF(at + (size_t)k * 4, v.position[k]);
      w.PutF(at + 12 + (size_t)k * 4, v.normal[k]);
      lo[k] = std::min(lo[k], v.position[k]);
      hi[k] = std::max(hi[k], v.position[k]);
    }
    // Stored blue, green, red, alpha.
    const uint8_t bgra[4] = {v.colour[2], v.colour[1], v.colour[0], v.colour[3]};
    std::memcpy(out->data() + at + 24, bgra, 4);
    w.PutF(at + 28, v.u);
    w.PutF(at + 32, v.v);
    // The radius is measured from the origin of the mesh, not from the middle of its box.
    radius = std::max(radius, std::sqrt(Dot(PositionOf(v), PositionOf(v))));
  }
  w.PutI32(BFM_AT_VERTICES, (int32_t)vertexAt);
  w.PutI32(BFM_AT_VERTEX_COUNT, (int32_t)vertexCount);

  // Indices, group after group.
  const size_t indexAt = w.Reserve(indexCount * 2);
  size_t next = 0;
  // Groups are laid end to end in their order in the mesh. The draw groups below add up the same
  // sizes in the same order to find where each starts, so the two loops must agree.
  for (const BfmwGroup& group : mesh.groups)
    for (uint32_t i : group.indices) w.Put16(indexAt + 2 * next++, (uint16_t)i);
  w.PutI32(BFM_AT_INDICES, (int32_t)indexAt);
  w.PutI32(BFM_AT_INDEX_COUNT, (int32_t)indexCount);

  // Draw groups.
  const size_t groupAt = w.Reserve(mesh.groups.size() * sizeof(DrawGroup));
  size_t start = 0;
  for (size_t g = 0; g < mesh.groups.size(); g++) {
    const BfmwGroup& group = mesh.groups[g];
    // The lowest vertex a group uses and the width of the range from there: indices between 4 and
    // 7 give first 4 and count 4, even if some in between are unused. An empty group gets 0 for
    // both.
    uint32_t minV = 0, maxV = 0;
    if (!group.indices.empty()) {
      minV = maxV = group.indices[0];
      for (uint32_t i : group.indices) {
        minV = std::min(minV, i);
        maxV = std::max(maxV, i);
      }
    }
    const size_t at = groupAt + g * sizeof(DrawGroup);
    w.PutI32(at + 0, group.slot);
    w.PutI32(at + 4, (int32_t)(group.indices.size() / 3));
    w.PutI32(at + 8, (int32_t)minV);
    w.PutI32(at + 12, group.indices.empty() ? 0 : (int32_t)(maxV - minV + 1));
    // Counted in indices from the start of the index array, not in bytes or triangles.
    w.PutI32(at + 16, (int32_t)start);
    w.PutI32(at + 20, (int32_t)group.indices.size());
    start += group.indices.size();
  }
  if (!mesh.groups.empty()) w.PutI32(BFM_AT_GROUPS, (int32_t)groupAt);
  w.PutI32(BFM_AT_GROUP_COUNT, (int32_t)mesh.groups.size());

  // The header was filled with zeros and a name is shorter than its field, so a terminator is left
  // behind the copied characters.
  for (int s = 0; s < BFM_SLOTS; s++)
    std::memcpy(out->data() + BFM_AT_SLOT_NAMES + s * BFM_SLOT_NAME_SIZE, mesh.slots[s].c_str(), mesh.slots[s].size());

  // Collision mesh: header, points, triangles.
  if (mesh.collision) {
    const size_t points = mesh.collisionPoints.size(), tris = mesh.collisionTris.size();
    const size_t at = w.Reserve(BFM_CM_HEADER_SIZE + points * 12 + tris * sizeof(CollisionTri));
    w.PutI32(at + BFM_CM_POINT_COUNT, (int32_t)points);
    // The offsets inside the collision block count from the block's own start, while the header's
    // offset to the block counts from the start of the file.
    w.PutI32(at + BFM_CM_POINTS, BFM_CM_HEADER_SIZE);
    w.PutI32(at + BFM_CM_TRIANGLE_COUNT, (int32_t)tris);
    w.PutI32(at + BFM_CM_TRIANGLES, (int32_t)(BFM_CM_HEADER_SIZE + points * 12));
    for (size_t p = 0; p < points; p++) {
      for (int k = 0; k < 3; k++) w.PutF(at + BFM_CM_HEADER_SIZE + p * 12 + (size_t)k * 4, mesh.collisionPoints[p][k]);
      // Collision points can widen the radius, but the box remains that of the drawn vertices.
      radius = std::max(radius, std::sqrt(Dot(mesh.collisionPoints[p], mesh.collisionPoints[p])));
    }
    for (size_t t = 0; t < tris; t++) {
      const BfmwCollisionTri& tri = mesh.collisionTris[t];
      const size_t ta = at + BFM_CM_HEADER_SIZE + points * 12 + t * sizeof(CollisionTri);
      for (int k = 0; k < 3; k++) w.Put16(ta + 2 + (size_t)k * 2, (uint16_t)(int16_t)tri.points[k]);
      Vec n{tri.normal[0], tri.normal[1], tri.normal[2]};
      // A zero normal is derived from the winding by the right-hand rule: (0,0,0), (1,0,0),
      // (0,1,0) give (0,0,1). A triangle without area keeps the zero.
      if (n[0] == 0 && n[1] == 0 && n[2] == 0) {
        const Vec a = mesh.collisionPoints[(size_t)tri.points[0]], b = mesh.collisionPoints[(size_t)tri.points[1]],
                  c = mesh.collisionPoints[(size_t)tri.points[2]];
        n = Unit(Cross(Sub(b, a), Sub(c, a)));
      }
      for (int k = 0; k < 3; k++) w.PutF(ta + 8 + (size_t)k * 4, n[k]);
    }
    w.PutI32(BFM_AT_COLLISION, (int32_t)at);
  }

  // Skeleton: bones, skin records, bind positions (the vertices at rest).
  if (boned) {
    const size_t boneAt = w.Reserve(mesh.bones.size() * sizeof(MeshBone));
    for (size_t b = 0; b < mesh.bones.size(); b++) {
      const BfmwBone& bone = mesh.bones[b];
      const size_t at = boneAt + b * sizeof(MeshBone);
      // Up to four characters are copied with no terminator; a shorter tag is padded by the zeros
      // of the reserved room.
      std::memcpy(out->data() + at, bone.tag.data(), bone.tag.size());
      for (int k = 0; k < 3; k++) {
        w.PutF(at + offsetof(MeshBone, bindPosition) + (size_t)k * 4, bone.position[k]);
        w.PutF(at + offsetof(MeshBone, bindDirection) + (size_t)k * 4, bone.direction[k]);
        w.PutF(at + offsetof(MeshBone, bindUp) + (size_t)k * 4, bone.up[k]);
      }
      w.PutF(at + offsetof(MeshBone, limit1), bone.limit1);
      w.PutF(at + offsetof(MeshBone, limit2), bone.limit2);
      w.PutF(at + offsetof(MeshBone, length), bone.length);
      // Parent and flags share one word: the mask confines the parent to its own bits, and the
      // flags are joined on top.
      w.Put32(at + offsetof(MeshBone, constraint), (bone.parent & BONE_PARENT_MASK) | bone.flags);
    }
    const size_t skinAt = w.Reserve(vertexCount * sizeof(SkinRecord));
    for (size_t i = 0; i < vertexCount; i++)
      for (int k = 0; k < 4; k++) {
        // A record is four bone indices followed by four weights, 32 bytes. The stride is written
        // out here while the room uses sizeof(SkinRecord), so the two have to stay equal.
        w.PutI32(skinAt + i * 32 + (size_t)k * 4, mesh.skins[i].bones[k]);
        w.PutF(skinAt + i * 32 + 16 + (size_t)k * 4, mesh.skins[i].weights[k]);
      }
    const size_t bindAt = w.Reserve(vertexCount * 12);
    for (size_t i = 0; i < vertexCount; i++)
      for (int k = 0; k < 3; k++) w.PutF(bindAt + i * 12 + (size_t)k * 4, mesh.vertices[i].position[k]);
    w.PutI32(BFM_AT_BONE_COUNT, (int32_t)mesh.bones.size());
    w.PutI32(BFM_AT_BONES, (int32_t)boneAt);
    w.PutI32(BFM_AT_SKINS, (int32_t)skinAt);
    w.PutI32(BFM_AT_BIND_POSITIONS, (int32_t)bindAt);
  }

  // A radius of 0 or more set in the mesh wins over the measured one; a negative one asks for the
  // measured.
  w.PutF(BFM_AT_RADIUS, mesh.radius >= 0 ? mesh.radius : radius);
  for (int k = 0; k < 3; k++) {
    w.PutF(BFM_AT_BOX + (size_t)k * 4, lo[k]);
    w.PutF(BFM_AT_BOX + 12 + (size_t)k * 4, hi[k]);
  }
  out->resize((out->size() + 3) & ~(size_t)3, 0);
  // The size is written last, after the final padding, so that it covers the whole file.
  w.PutI32(BFM_AT_SIZE, (int32_t)out->size());
  return true;
}

/*---- the description ----*/

namespace {

bool Bad(std::string* error, const RecipeLine& line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line.line) + ": " + why;
  return false;
}

// A NaN fails the comparisons and is refused. Callers check with this before casting to an integer
// type, so the cast loses nothing.
bool WholeIn(float v, float lo, float hi) { return v >= lo && v <= hi && v == std::floor(v); }

}  // namespace

bool BFMW_Parse(std::string_view description, BfmwMesh* mesh, std::string* error) {
  // With a scratch string standing in for a missing one, the rest can write through error without
  // asking. The mesh is cleared at the start, and after a failure it holds what was read up to
  // that line.
  std::string scratch;
  if (!error) error = &scratch;
  *mesh = BfmwMesh{};
  // The brush carries colour, offset, turn and skin from line to line. A new group does not reset
  // it; a setting lasts until its command comes again.
  BfmwBrush brush;
  int64_t group = -1;        // index into mesh->groups
  uint32_t groupFirst = 0;   // the group's first vertex, for tri and quad
  // Noted here and carried out after the last line, so geometry that follows the collision command
  // is included too.
  bool collisionFromGroups = false;
  // Shared by the commands for their numbers. The largest use is 11, for a bone; lathe can need
  // more and has its own array. A new command must not read more than 16 into it.
  float n[16];

  for (const RecipeLine& line : RECIPE_Split(description)) {
    const std::string& c = line.command;
    const size_t words = line.words.size();
    auto numbers = [&](size_t first, size_t count) { return RECIPE_Numbers(line, first, count, n, error); };
    // A new geometry command has to be listed here. Otherwise it could run before the first group,
    // with group still -1, and the cast to size_t would make that a huge index.
    const bool geometry = c == "vertex" || c == "tri" || c == "quad" || c == "box" || c == "bevelcube" ||
                          c == "bevelbox" || c == "plane" || c == "grid" || c == "cylinder" || c == "cone" ||
                          c == "sphere" || c == "ellipsoid" || c == "capsule" || c == "torus" || c == "lathe";
    if (geometry && group < 0) return Bad(error, line, "geometry before the first group");

    if (c == "slot") {
      if (words != 2) return Bad(error, line, "slot N NAME");
      if (!numbers(0, 1)) return false;
      if (!WholeIn(n[0], 0, BFM_SLOTS - 1)) return Bad(error, line, "slot outside 0..9");
      if (line.words[1].size() >= (size_t)BFM_SLOT_NAME_SIZE) return Bad(error, line, "name longer than 31 characters");
      mesh->slots[(int)n[0]] = line.words[1];
    } else if (c == "group") {
      if (!numbers(0, 1)) return false;
      if (!WholeIn(n[0], 0, BFM_SLOTS - 1)) return Bad(error, line, "slot outside 0..9");
      mesh->groups.push_back(BfmwGroup{(int32_t)n[0], {}});
      group = (int64_t)mesh->groups.size() - 1;
      groupFirst = (uint32_t)mesh->vertices.size();
    } else if (c == "colour") {
      if (!numbers(0, 4)) return false;
      for (int k = 0; k < 4; k++) {
        if (!WholeIn(n[k], 0, 255)) return Bad(error, line, "colour values run 0..255");
        brush.colour[k] = (uint8_t)n[k];
      }
    } else if (c == "offset") {
      if (!numbers(0, 3)) return false;
      for (int k = 0; k < 3; k++) brush.offset[k] = n[k];
    } else if (c == "skin") {
      if (words == 0 || words % 2 || words > 8) return Bad(error, line, "skin B W [B W ...], up to four");
      if (!numbers(0, words)) return false;
      brush.skin = BfmwSkin{};
      for (size_t k = 0; k < words / 2; k++) {
        // Whether the bone exists is left to BFMW_Build, since the bone lines may come later in
        // the description.
        if (!WholeIn(n[2 * k], -1, 65535)) return Bad(error, line, "a bone is a number from -1");
        brush.skin.bones[k] = (int32_t)n[2 * k];
        brush.skin.weights[k] = n[2 * k + 1];
      }
    } else if (c == "noskin") {
      brush.skin = BfmwSkin{};
    } else if (c == "vertex") {
      if (!numbers(0, 8)) return false;
      PutVertex(mesh, brush, Vec{n[0], n[1], n[2]}, Vec{n[3], n[4], n[5]}, n[6], n[7]);
    } else if (c == "tri" || c == "quad") {
      const size_t corners = c == "tri" ? 3 : 4;
      if (!numbers(0, corners)) return false;
      uint32_t v[4];
      // Indices count from the group's first vertex and may also name vertices a generator made in
      // this group. With none yet, the upper limit is -1 and no index passes.
      const float available = (float)(mesh->vertices.size() - groupFirst);
      for (size_t k = 0; k < corners; k++) {
        if (!WholeIn(n[k], 0, available - 1)) return Bad(error, line, "no such vertex in the group");
        v[k] = groupFirst + (uint32_t)n[k];
      }
      // As written: explicit triangles keep their winding.
      std::vector<uint32_t>& indices = mesh->groups[(size_t)group].indices;
      indices.insert(indices.end(), {v[0], v[1], v[2]});
      if (corners == 4) indices.insert(indices.end(), {v[2], v[1], v[3]});
    } else if (c == "box") {
      if (!numbers(0, 3)) return false;
      BFMW_Box(mesh, (size_t)group, brush, n[0], n[1], n[2]);
    } else if (c == "bevelcube") {
      if (!numbers(0, 2)) return false;
      // Written as a negated condition so that a NaN, which fails the comparisons, is refused as
      // well. The other range checks below use the same form.
      if (!(n[1] > 0 && n[1] * 2 < n[0])) return Bad(error, line, "the bevel must lie between 0 and half the size");
      BFMW_BevelCube(mesh, (size_t)group, brush, n[0], n[1]);
    } else if (c == "bevelbox") {
      if (!numbers(0, 4)) return false;
      if (!(n[3] > 0 && n[3] * 2 < std::min(n[0], std::min(n[1], n[2]))))
        return Bad(error, line, "the bevel must lie between 0 and half the smallest side");
      BFMW_BevelBox(mesh, (size_t)group, brush, n[0], n[1], n[2], n[3]);
    } else if (c == "plane") {
      if (!numbers(0, 2)) return false;
      BFMW_Plane(mesh, (size_t)group, brush, n[0], n[1]);
    } else if (c == "grid") {
      if (!numbers(0, 4)) return false;
      if (!WholeIn(n[2], 1, 256) || !WholeIn(n[3], 1, 256)) return Bad(error, line, "cells run 1..256");
      BFMW_Grid(mesh, (size_t)group, brush, n[0], n[1], (int)n[2], (int)n[3]);
    } else if (c == "cylinder") {
      if (!numbers(0, 3)) return false;
      if (!WholeIn(n[2], 3, 1024)) return Bad(error, line, "segments run 3..1024");
      BFMW_Cylinder(mesh, (size_t)group, brush, n[0], n[1], (int)n[2]);
    } else if (c == "cone") {
      if (!numbers(0, 4)) return false;
      if (!WholeIn(n[3], 3, 1024)) return Bad(error, line, "segments run 3..1024");
      if (!(n[0] >= 0 && n[1] >= 0 && n[0] + n[1] > 0)) return Bad(error, line, "radii are not negative, one above 0");
      BFMW_Cone(mesh, (size_t)group, brush, n[0], n[1], n[2], (int)n[3]);
    } else if (c == "sphere") {
      if (!numbers(0, 2)) return false;
      if (!WholeIn(n[1], 4, 1024)) return Bad(error, line, "segments run 4..1024");
      BFMW_Sphere(mesh, (size_t)group, brush, n[0], (int)n[1]);
    } else if (c == "lathe") {
      // Three numbers and at least two pairs make 7 words, and what follows the first three must
      // be even in number.
      if (words < 7 || (words - 3) % 2) return Bad(error, line, "lathe SEGMENTS FROM TO and two R Z points or more");
      std::vector<float> all(words);
      if (!RECIPE_Numbers(line, 0, words, all.data(), error)) return false;
      if (!WholeIn(all[0], 1, 1024)) return Bad(error, line, "segments run 1..1024");
      if (!(all[2] != all[1])) return Bad(error, line, "the sweep has no angle");
      std::vector<std::array<float, 2>> profile;
      for (size_t k = 3; k + 1 < words; k += 2) {
        if (all[k] < 0) return Bad(error, line, "a profile radius below 0");
        profile.push_back({all[k], all[k + 1]});
      }
      BFMW_Lathe(mesh, (size_t)group, brush, (int)all[0], all[1], all[2], profile);
    } else if (c == "ellipsoid") {
      if (words != 4 && words != 6) return Bad(error, line, "ellipsoid RX RY RZ SEGMENTS [LOW HIGH]");
      if (!numbers(0, words)) return false;
      if (!WholeIn(n[3], 4, 1024)) return Bad(error, line, "segments run 4..1024");
      if (!(n[0] > 0 && n[1] > 0 && n[2] > 0)) return Bad(error, line, "radii are above 0");
      const float low = words == 6 ? n[4] : -1.0f, high = words == 6 ? n[5] : 1.0f;
      if (!(low >= -1 && low < high && high <= 1)) return Bad(error, line, "the band runs -1 <= LOW < HIGH <= 1");
      BFMW_Ellipsoid(mesh, (size_t)group, brush, n[0], n[1], n[2], (int)n[3], low, high);
    } else if (c == "capsule") {
      if (!numbers(0, 3)) return false;
      if (!WholeIn(n[2], 4, 1024)) return Bad(error, line, "segments run 4..1024");
      if (!(n[0] > 0 && n[1] >= 2 * n[0])) return Bad(error, line, "the height is at least the diameter");
      BFMW_Capsule(mesh, (size_t)group, brush, n[0], n[1], (int)n[2]);
    } else if (c == "torus") {
      if (!numbers(0, 4)) return false;
      if (!WholeIn(n[2], 3, 1024) || !WholeIn(n[3], 3, 1024)) return Bad(error, line, "segments and sides run 3..1024");
      if (!(n[1] > 0 && n[0] > n[1])) return Bad(error, line, "the ring is wider than its tube");
      BFMW_Torus(mesh, (size_t)group, brush, n[0], n[1], (int)n[2], (int)n[3]);
    } else if (c == "turn") {
      if (!numbers(0, 3)) return false;
      BFMW_SetTurn(&brush, n[0], n[1], n[2]);
    } else if (c == "collision") {
      if (words) return Bad(error, line, "collision takes nothing");
      collisionFromGroups = true;
    } else if (c == "cpoint") {
      if (!numbers(0, 3)) return false;
      mesh->collision = true;
      mesh->collisionPoints.push_back({n[0], n[1], n[2]});
    } else if (c == "ctri") {
      if (!numbers(0, 3)) return false;
      BfmwCollisionTri tri;
      for (int k = 0; k < 3; k++) {
        if (!WholeIn(n[k], 0, 32767)) return Bad(error, line, "a point index runs 0..32767");
        tri.points[k] = (int32_t)n[k];
      }
      // Zero asks BFMW_Build for the normal; a description has no way to give one.
      for (float& f : tri.normal) f = 0;
      mesh->collision = true;
      mesh->collisionTris.push_back(tri);
    } else if (c == "bone") {
      if (words < 12) return Bad(error, line, "bone TAG PARENT PX PY PZ DX DY DZ UX UY UZ LENGTH [flags]");
      BfmwBone bone;
      bone.tag = line.words[0];
      if (bone.tag.size() > 4) return Bad(error, line, "a tag has one to four characters");
      // The reading starts at the word after the tag, so the parent lands in n[0], the three
      // vectors in n[1] to n[9] and the length in n[10].
      if (!numbers(1, 11)) return false;
      if (!WholeIn(n[0], 0, 65535)) return Bad(error, line, "bad parent");
      bone.parent = (uint32_t)n[0];
      for (int k = 0; k < 3; k++) {
        bone.position[k] = n[1 + k];
        bone.direction[k] = n[4 + k];
        bone.up[k] = n[7 + k];
      }
      bone.length = n[10];
      for (size_t k = 12; k < words; k++) {
        const std::string& f = line.words[k];
        if (f == "none") bone.flags |= BFMW_BONE_NONE;
        else if (f == "end") bone.flags |= BFMW_BONE_END;
        else if (f == "copy") bone.flags |= BFMW_BONE_COPY;
        else if (f == "attach") bone.flags |= BFMW_BONE_ATTACH;
        else return Bad(error, line, "unknown bone flag " + f);
      }
      mesh->bones.push_back(bone);
    } else if (c == "radius") {
      if (!numbers(0, 1)) return false;
      if (!(n[0] >= 0)) return Bad(error, line, "a radius is not negative");
      mesh->radius = n[0];
    } else {
      return Bad(error, line, "unknown command " + c);
    }
  }

  if (collisionFromGroups) {
    // At this point the flag can only come from cpoint or ctri. Going on would lose their points,
    // because BFMW_CollisionFromGroups clears the lists first.
    if (mesh->collision) {
      *error = "collision from the groups cannot be mixed with cpoint and ctri";
      return false;
    }
    BFMW_CollisionFromGroups(mesh);
  }
  return true;
}
