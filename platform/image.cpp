// What every image reader shares: making room for the decoded pixels and
// giving up with a reason.
#include "platform/image.h"


bool IMG_Fail(ImageData* out, const char* why) {
  out->error = why;
  out->width = out->height = 0;
  out->rgba.clear();
  return false;
}

bool IMG_Allocate(ImageData* out, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return IMG_Fail(out, "empty image");
  if (width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return IMG_Fail(out, "image too large");
  out->width = width;
  out->height = height;
  out->rgba.assign((size_t)width * height * 4, 0);
  return true;
}
