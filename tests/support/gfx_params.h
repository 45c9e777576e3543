// Present parameters of a windowed device as the suites make it: one X8R8G8B8
// back buffer with a 16-bit depth buffer that can be read back.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

inline GfxPresentParameters WindowedParameters(PlatformWindow* window, uint32_t w, uint32_t h) {
  GfxPresentParameters pp;
  pp.backBufferWidth = w;
  pp.backBufferHeight = h;
  pp.backBufferFormat = GFXFMT_X8R8G8B8;
  pp.backBufferCount = 1;
  pp.swapEffect = GFX_SWAP_COPY_VSYNC;
  pp.window = window;
  pp.windowed = 1;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = GFXFMT_D16;
  pp.flags = GFX_PRESENTFLAG_LOCKABLE_BACKBUFFER;
  return pp;
}
