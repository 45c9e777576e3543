/*
 * Encodes 16-bit PCM as an Ogg Vorbis stream in memory and, on request, writes it to a file.
 * OGGW_Encode feeds the samples to libvorbis in chunks; each finished block becomes packets,
 * packets gather into pages, and Append copies the pages to the output. The calls depend on their
 * order: headers first, then audio, then a chunk of length 0 that marks the end.
 */
#include "tools/lib/ogg_write.h"

#include <vorbis/vorbisenc.h>

#include <cstdio>

namespace {

constexpr int STREAM_SERIAL = 0x5A4D42;   // fixed: no clock or random number in the file
constexpr int CHUNK_FRAMES = 4096;

// The page points into memory of the ogg stream that later calls reuse, so its bytes are copied at
// once.
void Append(std::vector<uint8_t>* out, const ogg_page& page) {
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

bool OGGW_Encode(int rate, int channels, const std::vector<int16_t>& samples, float quality,
                 std::vector<uint8_t>* out) {
  // The quality test is negated so that a NaN fails it as well.
  if (!out || channels < 1 || channels > 2 || rate < 8000 || rate > 192000 || !(quality >= -0.1f && quality <= 1.0f) ||
      samples.size() % (size_t)channels != 0)
    return false;
  out->clear();
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "Zembrola content build");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, STREAM_SERIAL);

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  // A decoder needs these three packets in this order before any audio.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  // The headers stand on pages of their own, as decoders expect.
  while (ogg_stream_flush(&stream, &page)) Append(out, page);

  const size_t frames = samples.size() / (size_t)channels;
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    // 10000 frames go in as 4096, 4096, 1808 and then 0. Empty input goes straight to the 0.
    const size_t n = frames - done < (size_t)CHUNK_FRAMES ? frames - done : (size_t)CHUNK_FRAMES;
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);   // the end of the stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
      // libvorbis wants one float array for each channel; the division maps -32768 to -1.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * (size_t)channels + (size_t)c] / 32768.0f;
      vorbis_analysis_wrote(&dsp, (int)n);
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) {
          Append(out, page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    // Ends the loop even when no page carried the end mark, after writing out what is left.
    if (n == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page)) Append(out, page);
      ended = true;
    }
  }
  // Taken down in reverse, the info last, because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

bool OGGW_Write(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples,
                float quality) {
  std::vector<uint8_t> bytes;
  if (!OGGW_Encode(rate, channels, samples, quality, &bytes)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  // The file is closed in either case.
  return std::fclose(f) == 0 && ok;
}
