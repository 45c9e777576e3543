// Textures, vertex buffers and index buffers of the OpenGL device. A buffer's
// data lives in OpenGL: Lock maps it (a discarding lock first gives it fresh
// storage, so nothing waits for draws still reading the old), and only
// buffers a draw must read on the processor keep a copy of their own.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/gfx_gl.h"

namespace gfx_gl {

constexpr uint32_t MAX_BUFFER_BYTES = 64u << 20;
constexpr uint32_t MAX_TEXTURE_SIZE = 8192;

/*---- textures ----*/

void GlTexture::Release() {
  if (device) {
    device->ForgetTexture(this);
    device->textures.erase(this);
    if (device->MakeCurrent()) gl.DeleteTextures(1, &id);
  }
  delete this;
}

GfxResult GlDevice::CreateTexture(uint32_t w, uint32_t h, uint32_t, const uint8_t* rgba, GfxTexture** out) {
  if (!out) return GFXERR_INVALIDCALL;
  *out = nullptr;
  if (w == 0 || h == 0 || w > MAX_TEXTURE_SIZE || h > MAX_TEXTURE_SIZE || !rgba) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  GlTexture* t = new GlTexture(this, w, h);
  gl.GenTextures(1, &t->id);
  BindTexture(t->id);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (gl.GetError() != GL_NO_ERROR) {
    ForgetTexture(t);
    gl.DeleteTextures(1, &t->id);
    delete t;
    return GFXERR_OUTOFVIDEOMEMORY;
  }
  textures.insert(t);
  *out = t;
  return GFX_OK;
}

/*---- buffers ----*/

template <class Base>
GlBuffer<Base>::GlBuffer(GlDevice* d, GLenum t, uint32_t len, uint32_t usageFlags, uint32_t f, uint32_t p, bool keep)
    : device(d), target(t), length(len), fvf(f), pool(p),
      usage((usageFlags & GFXUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW), keepCopy(keep) {
  if (keepCopy) copy.resize(len);
}

template <class Base>
void GlBuffer<Base>::Bind() {
  if (target == GL_ARRAY_BUFFER) device->BindArrayBuffer(id);
  else device->BindElementBuffer(id);
}

template <class Base>
GfxResult GlBuffer<Base>::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  if (!out || locked) return GFXERR_INVALIDCALL;
  *out = nullptr;
  if (size == 0) size = length - std::min(offset, length);
  if ((uint64_t)offset + size > length) return GFXERR_INVALIDCALL;
  if (keepCopy) {
    *out = copy.data() + offset;
  } else {
    if (!device || !device->MakeCurrent()) return GFXERR_DEVICELOST;
    Bind();
    if ((flags & GFXLOCK_DISCARD) && drawnFrom) {
      gl.BufferData(target, (GLsizeiptr)length, nullptr, usage);
      drawnFrom = false;
    }
    mapped = gl.MapBuffer(target, (flags & GFXLOCK_READONLY) ? GL_READ_ONLY : GL_WRITE_ONLY);
    if (!mapped) return GFXERR_INVALIDCALL;
    *out = static_cast<uint8_t*>(mapped) + offset;
  }
  locked = true;
  lockOffset = offset;
  lockSize = size;
  return GFX_OK;
}

template <class Base>
GfxResult GlBuffer<Base>::Unlock() {
  if (!locked) return GFXERR_INVALIDCALL;
  locked = false;
  spanCount = nextSpan = lastSpan = 0;   // the indices may have changed
  if (!device || !device->MakeCurrent()) return GFXERR_DEVICELOST;
  Bind();
  if (!keepCopy) {
    mapped = nullptr;
    return gl.UnmapBuffer(target) ? GFX_OK : GFXERR_INVALIDCALL;
  }
  if (lockOffset == 0 && lockSize == length) {
    // A fresh store: OpenGL never waits on a draw still reading the old one.
    gl.BufferData(target, (GLsizeiptr)length, copy.data(), usage);
    drawnFrom = false;
  } else {
    gl.BufferSubData(target, (GLintptr)lockOffset, (GLsizeiptr)lockSize, copy.data() + lockOffset);
  }
  return GFX_OK;
}

template <class Base>
void GlBuffer<Base>::Release() {
  if (device) {
    device->ForgetBuffer(id, this);
    if constexpr (std::is_same_v<Base, GfxVertexBuffer>) device->vertexBuffers.erase(this);
    else device->indexBuffers.erase(this);
    if (pool == GFXPOOL_DEFAULT) device->defaultPoolBuffers--;
    // Deleting a mapped buffer unmaps it.
    if (device->MakeCurrent()) gl.DeleteBuffers(1, &id);
  }
  delete this;
}

template <class Base>
IndexSpan GlBuffer<Base>::Span(uint32_t start, uint32_t count) {
  // From the last one found: a run of draws of one group asks for it again.
  for (int n = 0, i = lastSpan; n < spanCount; n++, i = (i + 1) % spanCount)
    if (spans[i].start == start && spans[i].count == count) {
      lastSpan = i;
      return spans[i];
    }
  IndexSpan span = {start, count, 0xFFFF, 0};
  const uint8_t* p = copy.data() + (size_t)start * 2;
  for (uint32_t i = 0; i < count; i++) {
    uint16_t v;
    std::memcpy(&v, p + (size_t)i * 2, 2);
    span.lowest = std::min(span.lowest, v);
    span.highest = std::max(span.highest, v);
  }
  spans[nextSpan] = span;
  lastSpan = nextSpan;
  nextSpan = (nextSpan + 1) % INDEX_SPANS;
  spanCount = std::min(spanCount + 1, INDEX_SPANS);
  return span;
}

template class GlBuffer<GfxVertexBuffer>;
template class GlBuffer<GfxIndexBuffer>;

// The buffer with storage of its length (its contents undefined until written).
template <class B>
static B* MakeBuffer(GlDevice* d, GLenum target, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                     bool keep) {
  B* b = new B(d, target, length, usage, fvf, pool, keep);
  gl.GenBuffers(1, &b->id);
  b->Bind();
  gl.BufferData(target, (GLsizeiptr)length, nullptr, b->usage);
  if (pool == GFXPOOL_DEFAULT) d->defaultPoolBuffers++;
  return b;
}

GfxResult GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t f, uint32_t pool,
                                       GfxVertexBuffer** out) {
  if (!out) return GFXERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || length > MAX_BUFFER_BYTES) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  // Pre-transformed vertices, and colours OpenGL cannot read, are rebuilt
  // on the processor at every draw. Data rewritten every frame is handed
  // over whole rather than mapped, which would wait for OpenGL's thread.
  const bool keep = !bgraColours || (f & GFXFVF_XYZRHW) || (usage & GFXUSAGE_DYNAMIC);
  GlVertexBuffer* b = MakeBuffer<GlVertexBuffer>(this, GL_ARRAY_BUFFER, length, usage, f, pool, keep);
  vertexBuffers.insert(b);
  *out = b;
  return GFX_OK;
}

GfxResult GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      GfxIndexBuffer** out) {
  if (!out) return GFXERR_INVALIDCALL;
  *out = nullptr;
  if (length == 0 || length > MAX_BUFFER_BYTES || format != GFXFMT_INDEX16) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  // Indices keep a copy: a draw checks the stretch it uses once per upload.
  GlIndexBuffer* b = MakeBuffer<GlIndexBuffer>(this, GL_ELEMENT_ARRAY_BUFFER, length, usage, 0, pool, true);
  indexBuffers.insert(b);
  *out = b;
  return GFX_OK;
}

}  // namespace gfx_gl
