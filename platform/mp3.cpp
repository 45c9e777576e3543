// MP3 decoding on libmpg123 and the folder listing the MP3 player searches.
#include "platform/mp3.h"

#include <mpg123.h>

#include "platform/os.h"

namespace {

constexpr int MAX_EMPTY_READS = 64;   // reads that give nothing before the file counts as broken

class Mpg123Decoder final : public Mp3Decoder {
public:
  explicit Mpg123Decoder(mpg123_handle* h) : handle(h) {}
  ~Mpg123Decoder() override {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
  int32_t Channels() override { return channels; }
  int32_t Rate() override { return rate; }
  int32_t Read(uint8_t* out, int32_t bytes) override {
    const int32_t frame = channels * 2;
    if (!out || bytes < frame) return -1;
    bytes -= bytes % frame;
    for (int i = 0; i < MAX_EMPTY_READS; ++i) {
      size_t done = 0;
      const int r = mpg123_read(handle, out, (size_t)bytes, &done);
      if (done > 0) return (int32_t)(done - done % (size_t)frame);
      if (r == MPG123_DONE) return 0;
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) return -1;
    }
    return -1;
  }

  mpg123_handle* handle;
  int32_t channels = 0, rate = 0;
};

bool Initialised() {
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

}  // namespace

Mp3Decoder* MP3D_Open(const char* path) {
  if (!path || !Initialised()) return nullptr;
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h) return nullptr;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // 16-bit output only, at whatever rate and channel count the file has.
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, path) != MPG123_OK) {
    mpg123_delete(h);
    return nullptr;
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || (channels != 1 && channels != 2) ||
      encoding != MPG123_ENC_SIGNED_16) {
    mpg123_close(h);
    mpg123_delete(h);
    return nullptr;
  }
  // The voice has one format: later frames are converted to the first one's.
  mpg123_format_none(h);
  mpg123_format(h, rate, channels, MPG123_ENC_SIGNED_16);
  auto* d = new Mpg123Decoder(h);
  d->channels = channels;
  d->rate = (int32_t)rate;
  return d;
}

bool MP3D_ListFolder(const char* folder, std::vector<std::string>* names) {
  return OS_ListFiles(folder, names);
}
