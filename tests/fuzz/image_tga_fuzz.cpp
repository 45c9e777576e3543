// libFuzzer target for the TGA reader: any bytes, decoded; a decoded image
// must hold exactly its size in pixels. The fuzzer's sanitizers catch any
// read past the data.
// fuzz-sources: platform/image_tga.cpp platform/image.cpp
// fuzz-seeds: build-fuzz/seeds/tga/*

#include <cstdint>
#include <cstdlib>

#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageData image;
  if (IMG_DecodeTGA(data, size, &image) && image.rgba.size() != (size_t)image.width * image.height * 4) std::abort();
  return 0;
}
