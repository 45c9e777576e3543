// The draws of the OpenGL device: vertex layouts, the arrays OpenGL reads
// and the four D3D draw calls. Transformed vertices with BGRA colours are
// drawn as they are (from their buffer, or from a copy of the caller's
// memory, so the array pointers stay put); pre-transformed vertices, and
// colours OpenGL cannot read as BGRA words, are rebuilt on the processor.
// Array pointers and buffer bindings are sent only when they change.
#include <cmath>
#include <cstring>

#include "platform/gfx_gl.h"

namespace gfx_gl {

namespace {

GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case GFXPT_POINTLIST: return GL_POINTS;
    case GFXPT_LINELIST: return GL_LINES;
    case GFXPT_LINESTRIP: return GL_LINE_STRIP;
    case GFXPT_TRIANGLELIST: return GL_TRIANGLES;
    case GFXPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

const void* At(uintptr_t base, int offset) { return reinterpret_cast<const void*>(base + (uintptr_t)offset); }

}  // namespace

Layout LayoutOf(uint32_t fvf) {
  Layout l;
  l.stride = GFX_FVFStride(fvf);
  if (!l.stride) return l;
  uint32_t at = 0;
  if (fvf & GFXFVF_XYZRHW) {
    l.rhw = true;
    at = 16;
  } else {
    at = 12;
  }
  if (fvf & GFXFVF_NORMAL) { l.normal = (int)at; at += 12; }
  if (fvf & GFXFVF_DIFFUSE) { l.colour = (int)at; at += 4; }
  if (fvf & GFXFVF_SPECULAR) at += 4;
  if (fvf & GFXFVF_TEX1) { l.uv = (int)at; at += 8; }
  return l;
}

/*---- GfxDevice: what draws read ----*/

GfxResult GlDevice::SetVertexShader(uint32_t f) {
  if (!GFX_FVFStride(f)) return GFXERR_INVALIDCALL;
  fvf = f;
  layout = LayoutOf(f);
  return GFX_OK;
}

GfxResult GlDevice::SetStreamSource(uint32_t s, GfxVertexBuffer* buffer, uint32_t stride) {
  if (s != 0) return GFXERR_INVALIDCALL;
  stream = static_cast<GlVertexBuffer*>(buffer);
  streamStride = stride;
  return GFX_OK;
}

GfxResult GlDevice::SetIndices(GfxIndexBuffer* buffer, uint32_t base) {
  indices = static_cast<GlIndexBuffer*>(buffer);
  baseVertex = base;
  return GFX_OK;
}

// A buffer is going: the D3D bindings drop it, and OpenGL unbinds a deleted
// buffer from everything, whose name may come back for another.
void GlDevice::ForgetBuffer(GLuint id, const void* object) {
  if (stream == object) stream = nullptr;
  if (indices == object) indices = nullptr;
  if (gls.arrayBuffer == id) gls.arrayBuffer = UNKNOWN_ENUM;
  if (gls.elementBuffer == id) gls.elementBuffer = UNKNOWN_ENUM;
  for (GlArrayShadow& a : gls.arrays)
    if (a.buffer == id) a = GlArrayShadow{};
}

/*---- arrays ----*/

void GlDevice::BindArrayBuffer(GLuint id) {
  if (gls.arrayBuffer == id) return;
  gl.BindBuffer(GL_ARRAY_BUFFER, id);
  gls.arrayBuffer = id;
}

void GlDevice::BindElementBuffer(GLuint id) {
  if (gls.elementBuffer == id) return;
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, id);
  gls.elementBuffer = id;
}

// One vertex array: on at the pointer (taken in the bound array buffer), or
// off with the value a vertex without that part takes.
void GlDevice::SetArray(GlArrayKind kind, bool on, const void* pointer, GLsizei stride, GLint size) {
  static const GLenum NAMES[ARRAY_COUNT] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
  GlArrayShadow& s = gls.arrays[kind];
  if (!on) {
    if (s.enabled == 0) return;
    gl.DisableClientState(NAMES[kind]);
    s.enabled = 0;
    // Drawing from an array leaves the current value undefined.
    if (kind == ARRAY_NORMAL) gl.Normal3f(0, 0, 0);
    else if (kind == ARRAY_COLOUR) gl.Color4f(1, 1, 1, 1);
    else if (kind == ARRAY_UV) gl.TexCoord2f(0, 0);
    return;
  }
  if (s.enabled != 1) {
    gl.EnableClientState(NAMES[kind]);
    s.enabled = 1;
  }
  const GLuint buffer = gls.arrayBuffer;
  if (s.buffer == buffer && s.pointer == pointer && s.stride == stride && s.size == size) return;
  switch (kind) {
    case ARRAY_VERTEX: gl.VertexPointer(size, GL_FLOAT, stride, pointer); break;
    case ARRAY_NORMAL: gl.NormalPointer(GL_FLOAT, stride, pointer); break;
    case ARRAY_COLOUR: gl.ColorPointer(size, GL_UNSIGNED_BYTE, stride, pointer); break;
    default: gl.TexCoordPointer(size, GL_FLOAT, stride, pointer); break;
  }
  s.buffer = buffer;
  s.pointer = pointer;
  s.stride = stride;
  s.size = size;
}

// The game's own transformed vertices: in a buffer (base an offset into it)
// or in memory (buffer 0, base an address).
void GlDevice::PointAtVertices(const Layout& l, GLuint buffer, uintptr_t base) {
  BindArrayBuffer(buffer);
  const GLsizei stride = (GLsizei)l.stride;
  SetArray(ARRAY_VERTEX, true, At(base, 0), stride, 3);
  SetArray(ARRAY_NORMAL, l.normal >= 0, At(base, l.normal), stride, 3);
  SetArray(ARRAY_COLOUR, l.colour >= 0, At(base, l.colour), stride, GL_BGRA);
  SetArray(ARRAY_UV, l.uv >= 0, At(base, l.uv), stride, 2);
}

void GlDevice::PointAtScratch(const Layout& l) {
  BindArrayBuffer(0);
  const ScratchVertex* s = scratch.data();
  const GLsizei stride = sizeof(ScratchVertex);
  SetArray(ARRAY_VERTEX, true, s->pos, stride, 4);
  SetArray(ARRAY_NORMAL, l.normal >= 0, s->normal, stride, 3);
  SetArray(ARRAY_COLOUR, true, s->colour, stride, 4);
  SetArray(ARRAY_UV, true, s->uv, stride, 2);
}

// Rebuilds count vertices from src: pre-transformed positions become clip
// coordinates (x w, y w, z w, w with w = 1 / rhw) so OpenGL interpolates as
// D3D does; colours become R, G, B, A.
void GlDevice::BuildScratch(const Layout& l, const uint8_t* src, uint32_t count) {
  scratch.resize(count);
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* v = src + (size_t)i * l.stride;
    ScratchVertex& o = scratch[i];
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, v, l.rhw ? 16 : 12);
    if (l.rhw) {
      const float w = (p[3] > 0 && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
      o.pos[0] = p[0] * w;
      o.pos[1] = p[1] * w;
      o.pos[2] = p[2] * w;
      o.pos[3] = w;
    } else {
      o.pos[0] = p[0];
      o.pos[1] = p[1];
      o.pos[2] = p[2];
      o.pos[3] = 1;
    }
    if (l.normal >= 0) std::memcpy(o.normal, v + l.normal, 12);
    else o.normal[0] = o.normal[1] = o.normal[2] = 0;
    if (l.colour >= 0) {
      o.colour[0] = v[l.colour + 2];
      o.colour[1] = v[l.colour + 1];
      o.colour[2] = v[l.colour + 0];
      o.colour[3] = v[l.colour + 3];
    } else {
      o.colour[0] = o.colour[1] = o.colour[2] = o.colour[3] = 255;
    }
    if (l.uv >= 0) std::memcpy(o.uv, v + l.uv, 8);
    else o.uv[0] = o.uv[1] = 0;
  }
}

// Bytes of the stream for a draw rebuilt on the processor: its copy, or
// read back from OpenGL when it keeps none.
const uint8_t* GlDevice::StreamBytes(uint32_t offset, uint32_t size) {
  if (stream->keepCopy) return stream->copy.data() + offset;
  readBack.resize(size);
  BindArrayBuffer(stream->id);
  gl.GetBufferSubData(GL_ARRAY_BUFFER, (GLintptr)offset, (GLsizeiptr)size, readBack.data());
  return readBack.data();
}

bool GlDevice::PrepareDraw(bool rhw) {
  if (!context || !targetChosen) return false;
  // A software driver starts rasterizing only what it was handed: every few
  // hundred draws the scene so far goes to it, so that its threads draw while
  // the rest of the frame is still being sent (a whole frame held to the swap
  // left them idle until then).
  if (++drawsUnflushed >= GFX_DRAWS_PER_HANDOFF) {
    gl.Flush();
    drawsUnflushed = 0;
  }
  ApplyViewport();
  ApplyStates(rhw);
  ApplyTransforms(rhw);
  return true;
}

/*---- GfxDevice: the draws ----*/

GfxResult GlDevice::DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) {
  const Layout& l = layout;
  const uint32_t n = GFX_VertexCount(type, count);
  if (!l.stride || !n || !stream || streamStride != l.stride || stream->locked) return GFXERR_INVALIDCALL;
  if (((uint64_t)start + n) * l.stride > stream->length) return GFXERR_INVALIDCALL;
  if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
  stream->drawnFrom = true;
  if (Direct(l)) {
    PointAtVertices(l, stream->id, 0);
    gl.DrawArrays(PrimitiveMode(type), (GLint)start, (GLsizei)n);
  } else {
    BuildScratch(l, StreamBytes(start * l.stride, n * l.stride), n);
    PointAtScratch(l);
    gl.DrawArrays(PrimitiveMode(type), 0, (GLsizei)n);
  }
  return GFX_OK;
}

GfxResult GlDevice::DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                                         uint32_t count) {
  const Layout& l = layout;
  const uint32_t n = GFX_VertexCount(type, count);
  if (!l.stride || !n || !stream || !indices || streamStride != l.stride || stream->locked || indices->locked)
    return GFXERR_INVALIDCALL;
  if (((uint64_t)startIndex + n) * 2 > indices->length) return GFXERR_INVALIDCALL;
  // Every index must name a vertex of the declared range inside the buffer.
  if ((uint64_t)baseVertex + minIndex + numVertices > stream->length / l.stride) return GFXERR_INVALIDCALL;
  const IndexSpan span = indices->Span(startIndex, n);
  if (span.lowest < minIndex || span.highest >= (uint64_t)minIndex + numVertices) return GFXERR_INVALIDCALL;
  if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
  stream->drawnFrom = indices->drawnFrom = true;
  if (Direct(l)) {
    PointAtVertices(l, stream->id, (uintptr_t)baseVertex * l.stride);
    BindElementBuffer(indices->id);
    gl.DrawRangeElements(PrimitiveMode(type), minIndex, minIndex + numVertices - 1, (GLsizei)n, GL_UNSIGNED_SHORT,
                         At(0, (int)(startIndex * 2)));
  } else {
    const uint8_t* vertices = StreamBytes((baseVertex + minIndex) * l.stride, numVertices * l.stride);
    BuildScratch(l, vertices, numVertices);
    const uint8_t* idx = indices->copy.data() + (size_t)startIndex * 2;
    scratchIndices.resize(n);
    for (uint32_t i = 0; i < n; i++) {
      uint16_t v;
      std::memcpy(&v, idx + (size_t)i * 2, 2);
      scratchIndices[i] = (uint16_t)(v - minIndex);
    }
    PointAtScratch(l);
    BindElementBuffer(0);
    gl.DrawElements(PrimitiveMode(type), (GLsizei)n, GL_UNSIGNED_SHORT, scratchIndices.data());
  }
  return GFX_OK;
}

GfxResult GlDevice::DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) {
  const Layout& l = layout;
  const uint32_t n = GFX_VertexCount(type, count);
  // Like the original, a draw from memory unbinds the stream and the indices.
  stream = nullptr;
  indices = nullptr;
  if (!l.stride || !n || !vertices || stride != l.stride) return GFXERR_INVALIDCALL;
  if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
  const uint8_t* src = static_cast<const uint8_t*>(vertices);
  if (Direct(l)) {
    rawScratch.assign(src, src + (size_t)n * l.stride);
    PointAtVertices(l, 0, (uintptr_t)rawScratch.data());
  } else {
    BuildScratch(l, src, n);
    PointAtScratch(l);
  }
  gl.DrawArrays(PrimitiveMode(type), 0, (GLsizei)n);
  return GFX_OK;
}

GfxResult GlDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                           const uint16_t* idx, const void* vertices, uint32_t stride) {
  const Layout& l = layout;
  const uint32_t n = GFX_VertexCount(type, count);
  stream = nullptr;
  indices = nullptr;
  if (!l.stride || !n || !vertices || !idx || stride != l.stride || numVertices == 0) return GFXERR_INVALIDCALL;
  for (uint32_t i = 0; i < n; i++)
    if (idx[i] < minIndex || idx[i] >= (uint64_t)minIndex + numVertices) return GFXERR_INVALIDCALL;
  if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
  BuildScratch(l, static_cast<const uint8_t*>(vertices) + (size_t)minIndex * l.stride, numVertices);
  scratchIndices.resize(n);
  for (uint32_t i = 0; i < n; i++) scratchIndices[i] = (uint16_t)(idx[i] - minIndex);
  PointAtScratch(l);
  BindElementBuffer(0);
  gl.DrawElements(PrimitiveMode(type), (GLsizei)n, GL_UNSIGNED_SHORT, scratchIndices.data());
  return GFX_OK;
}

}  // namespace gfx_gl
