// The Ogg Vorbis writer: what it encodes decodes to the same length and very
// nearly the same sound, the same samples give the same bytes, and input it
// cannot encode is refused.
#include "tools/lib/ogg_write.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/ogg_files.h"

namespace {

// Encodes 16-bit samples with OGGW_Encode and decodes them with libvorbisfile, so the writer is
// judged by a decoder that is not its own. Decode opens the bytes in memory through callbacks,
// with a Memory as the source whose position Read moves on. Only the read callback is given, so
// the library takes the stream as one it cannot seek in and reads it from front to back.
struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};
// Shaped like fread, as vorbisfile asks. It returns bytes, which equals fread's count of items
// while size is 1, and 0 at the end of the data ends the stream.
size_t Read(void* out, size_t size, size_t count, void* source) {
  Memory* m = static_cast<Memory*>(source);
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(out, m->bytes->data() + m->at, n);
  m->at += n;
  return n;
}

// Decodes a whole file; channels and rate through the pointers.
std::vector<int16_t> Decode(const std::vector<uint8_t>& bytes, int* channels, long* rate) {
  Memory m{&bytes};
  OggVorbis_File vf;
  std::vector<int16_t> pcm;
  if (ov_open_callbacks(&m, &vf, nullptr, 0, {Read, nullptr, nullptr, nullptr}) != 0) return pcm;
  *channels = ov_info(&vf, -1)->channels;
  *rate = ov_info(&vf, -1)->rate;
  char buffer[4096];
  int link = 0;
  long n;
  // ov_read returns a count of bytes, so the end is found in the char buffer before the cast to
  // samples. The arguments 0, 2, 1 ask for little-endian, 16-bit, signed values. Both the end (0)
  // and an error (below 0) leave the loop.
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &link)) > 0)
    pcm.insert(pcm.end(), (int16_t*)buffer, (int16_t*)(buffer + n));
  ov_clear(&vf);
  return pcm;
}

TEST(OggWrite, DecodesToTheSameLengthAndSound) {
  const struct { int channels, rate; uint32_t frames; } cases[] = {{2, 44100, 44100}, {1, 22050, 10000}, {2, 48000, 777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::vector<int16_t> pcm = testogg::Sine(c.frames, 500, c.channels, c.rate);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(OGGW_Encode(c.rate, c.channels, pcm, 0.4f, &ogg));
    EXPECT_EQ(std::memcmp(ogg.data(), "OggS", 4), 0);
    int channels = 0;
    long rate = 0;
    const std::vector<int16_t> back = Decode(ogg, &channels, &rate);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.rate);
    // Vorbis codes in blocks whose size is a power of two, so 777 frames cannot end on one; the
    // true length has to come from the position stored with the stream's last page.
    ASSERT_EQ(back.size(), pcm.size()) << "to the sample";
    double err = 0, sig = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
      err += (double)(back[i] - pcm[i]) * (back[i] - pcm[i]);
      sig += (double)pcm[i] * pcm[i];
    }
    // The error's RMS over the signal's: 0.05 lets the difference reach about 26 dB below the
    // sound.
    EXPECT_LT(std::sqrt(err / sig), 0.05);
  }
}

TEST(OggWrite, TheSameSamplesGiveTheSameBytes) {
  const std::vector<int16_t> pcm = testogg::Sine(20000, 330);
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(OGGW_Encode(44100, 2, pcm, 0.3f, &a));
  ASSERT_TRUE(OGGW_Encode(44100, 2, pcm, 0.3f, &b));
  EXPECT_EQ(a, b);
}

TEST(OggWrite, InputItCannotEncodeIsRefused) {
  const std::vector<int16_t> pcm(100, 0);
  std::vector<uint8_t> out;
  EXPECT_FALSE(OGGW_Encode(44100, 3, pcm, 0.4f, &out));
  EXPECT_FALSE(OGGW_Encode(44100, 0, pcm, 0.4f, &out));
  EXPECT_FALSE(OGGW_Encode(100, 2, pcm, 0.4f, &out));
  EXPECT_FALSE(OGGW_Encode(44100, 2, pcm, 1.5f, &out));
  EXPECT_FALSE(OGGW_Encode(44100, 2, std::vector<int16_t>(101, 0), 0.4f, &out)) << "half a frame";
  EXPECT_FALSE(OGGW_Encode(44100, 2, pcm, 0.4f, nullptr));
  EXPECT_FALSE(OGGW_Write("/nonexistent/folder/x.ogg", 44100, 2, pcm, 0.4f));
  // An empty stream is still a valid file that decodes to nothing.
  ASSERT_TRUE(OGGW_Encode(44100, 2, {}, 0.4f, &out));
  int channels = 0;
  long rate = 0;
  EXPECT_TRUE(Decode(out, &channels, &rate).empty());
  // Decode gives an empty list for a file it cannot open as well; the channel count, 0 before the
  // call, shows that the headers were read.
  EXPECT_EQ(channels, 2);
}

}  // namespace
