// Seed files for the fuzz targets, in each target's own format and written
// by our own writers: images of every kind the readers take, samples of each
// layout, mesh blocks with and without bones and collision, material texts
// score and player files. scripts/fuzz runs it before fuzzing; the content the
// build makes seeds the targets too.
//   fuzz_seedgen <folder>      writes <folder>/<kind>/<name>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/score.h"
#include "game/player.h"
#include "shell/token.h"
#include "shell/utf.h"
#include "support/image_files.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/mtl_write.h"
#include "tools/lib/wav_write.h"

namespace fs = std::filesystem;
using imagefiles::Bytes;

namespace {

fs::path g_top;
int g_written = 0;

void Put(const std::string& kind, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_top / kind);
  FILE* f = std::fopen((g_top / kind / name).c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "seedgen: cannot write %s/%s\n", kind.c_str(), name.c_str());
    std::exit(1);
  }
  std::fclose(f);
  g_written++;
}

void Put(const std::string& kind, const std::string& name, const std::string& text) {
  Put(kind, name, Bytes(text.begin(), text.end()));
}

void Images() {
  struct Size {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {8, 8}, {17, 5}, {32, 24}};
  for (const Size& s : sizes) {
    const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h);
    const std::vector<uint8_t> opaque = imagefiles::Pattern(s.w, s.h, false);
    const std::vector<uint8_t> alpha = imagefiles::Pattern(s.w, s.h, true);
    const struct {
      imagefiles::PngKind kind;
      const char* name;
    } pngs[] = {{imagefiles::PngKind::RGB, "rgb"},
                {imagefiles::PngKind::RGBA, "rgba"},
                {imagefiles::PngKind::Grey, "grey"},
                {imagefiles::PngKind::GreyAlpha, "greyalpha"},
                {imagefiles::PngKind::Palette, "palette"}};
    for (const auto& p : pngs) Put("png", tag + "_" + p.name + ".png", imagefiles::Png(s.w, s.h, alpha, p.kind));
    Put("jpg", tag + "_rgb.jpg", imagefiles::Jpeg(s.w, s.h, opaque, false));
    Put("jpg", tag + "_grey.jpg", imagefiles::Jpeg(s.w, s.h, opaque, true));
    for (int bits : {8, 24, 32}) Put("bmp", tag + "_" + std::to_string(bits) + ".bmp", imagefiles::Bmp(s.w, s.h, alpha, bits));
    for (int bits : {24, 32})
      for (bool rle : {false, true})
        for (bool topDown : {false, true})
          Put("tga", tag + "_" + std::to_string(bits) + (rle ? "_rle" : "") + (topDown ? "_top" : "") + ".tga",
              imagefiles::Tga(s.w, s.h, alpha, bits, rle, topDown));
    Put("ppm", tag + ".ppm", imagefiles::Ppm(s.w, s.h, opaque));
    for (int dxt : {1, 5}) Put("dds", tag + "_dxt" + std::to_string(dxt) + ".dds", imagefiles::DdsSolid(s.w, s.h, dxt, 0xF81F, 0x80));
  }
}

void Samples() {
  for (int channels : {1, 2})
    for (int rate : {11025, 22050, 44100}) {
      std::vector<int16_t> samples;
      for (int i = 0; i < 200 * channels; i++) samples.push_back((int16_t)((i * 977) % 20000 - 10000));
      Bytes wav;
      if (!WAVW_Encode(rate, channels, samples, &wav)) std::exit(1);
      Put("wav", std::to_string(channels) + "ch_" + std::to_string(rate) + ".wav", wav);
      // The 8-bit form the loader also takes: the same header, one byte a sample.
      Bytes eight(wav.begin(), wav.begin() + 44);
      const uint32_t bytes = (uint32_t)(samples.size());
      const uint32_t perSecond = (uint32_t)(rate * channels);
      std::memcpy(&eight[28], &perSecond, 4);
      eight[32] = (uint8_t)channels;
      eight[34] = 8;
      std::memcpy(&eight[40], &bytes, 4);
      for (int16_t v : samples) eight.push_back((uint8_t)((v >> 8) + 128));
      Put("wav", std::to_string(channels) + "ch_" + std::to_string(rate) + "_8bit.wav", eight);
    }
}

void Meshes() {
  const struct {
    const char* name;
    const char* description;
  } meshes[] = {
      {"plane", "slot 0 TEX_A\ngroup 0\nplane 1 1\n"},
      {"box_collision", "slot 0 TEX_A\ngroup 0\nbox 1 2 1\ncollision\n"},
      {"two_groups", "slot 0 TEX_A\nslot 4 TEX_B\ngroup 0\nbevelcube 1 0.1\ngroup 4\noffset 0 0 1\ncylinder 0.5 1 6\n"},
      {"explicit_collision",
       "slot 0 TEX_A\ngroup 0\nbox 1 1 1\ncpoint 0 0 0\ncpoint 1 0 0\ncpoint 0 1 0\ncpoint 0 0 1\nctri 0 1 2\nctri 0 2 3\n"},
      {"bones",
       "slot 0 TEX_BODY\nslot 3 TEX_HEAD\nbone ROOT 0  0 0 0  0 1 0  0 0 1  1 none\n"
       "bone NECK 0  0 0 1  0 1 0  0 0 1  0.5\nbone HEAD 1  0 0 1.5  0 1 0  0 0 1  0.5 end\n"
       "group 0\nskin 0 1\nbox 1 1 1\ngroup 3\nskin 1 0.5 2 0.5\noffset 0 0 2\ngrid 1 1 2 2\ncollision\n"},
  };
  for (const auto& m : meshes) {
    BfmwMesh mesh;
    std::string error;
    Bytes block;
    if (!BFMW_Parse(m.description, &mesh, &error) || !BFMW_Build(mesh, &block, &error)) {
      std::fprintf(stderr, "seedgen: %s: %s\n", m.name, error.c_str());
      std::exit(1);
    }
    Put("bfm", std::string(m.name) + ".bfm", block);
  }
}

void Materials() {
  MtlwMaterial plain;
  Put("mtl", "plain.mtl", MTLW_Build(plain));
  MtlwMaterial full;
  full.mrm = "QUAD_PRCT";
  full.order = "ALPHA";
  full.texture = "TEX_FX_WHITE";
  full.blend = "BLEND_ADD";
  full.clamp = 3;
  full.unlit = full.noFog = full.noCull = full.noZBuffer = true;
  Put("mtl", "full.mtl", MTLW_Build(full));
  MtlwMaterial quad;
  quad.mrm = "QUAD_PNCT";
  quad.order = "SCREEN";
  quad.blend = "BLEND_ALPHA";
  quad.texture = "TEX_LOADINGBAR";
  Put("mtl", "quad.mtl", MTLW_Build(quad));
}

void Scores() {
  SCORE_SetTag("VRAX");
  SCORE_Defaults(u"Classic");
  SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
  Put("sco", "defaults.sco", SCORE_Encode(SCORE_Record));
  SCORE_Record.entries[0].score = 123456;
  std::strcpy(SCORE_Record.entries[0].name, "Bo");
  SCORE_Record.checksum = SCORE_Checksum(SCORE_Record);
  Put("sco", "changed.sco", SCORE_Encode(SCORE_Record));
}

// Player files as the game writes them, scrambled and plain: a fresh
// record, and one with a non-ASCII name and results in some of its slots.
void Players() {
  PlayerRecord fresh, played;
  PLAYER_SetDefaults(&fresh);
  UTF_Copy(fresh.name, PLAYER_NAME_SIZE, u"Bo");
  PLAYER_SetDefaults(&played);
  UTF_Copy(played.name, PLAYER_NAME_SIZE, u"Zo\u00eb Ann");
  played.hideTips = played.mute = 1;
  played.arcadeBest[0] = 12000;
  std::snprintf(played.lastPuzzleLevel, PLAYER_TITLE_SIZE, "Symmetry");
  for (int i = 0; i < 12; i++) {
    std::snprintf(played.levelTitles[i], PLAYER_TITLE_SIZE, "Level %d", i);
    played.levelStars[i] = i % 5 + 1;
    played.levelBestTimes[i] = 1000 + i;
    played.levelBestScores[i] = 4000 - i;
  }
  const struct {
    const PlayerRecord* record;
    const char* name;
  } records[] = {{&fresh, "fresh"}, {&played, "played"}};
  for (const auto& r : records)
    for (bool scrambled : {true, false}) {
      PARSE_BeginWrite(u"", PLAYER_FILE_CAPACITY);
      PLAYER_WriteTokens(r.record);
      if (scrambled) PARSE_Scramble();
      Put("plr", std::string(r.name) + (scrambled ? ".Plr" : "_plain.Plr"),
          std::string(ParseState.text, (size_t)ParseState.length));
      PARSE_End();
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seedgen <folder>\n");
    return 2;
  }
  g_top = argv[1];
  Images();
  Samples();
  Meshes();
  Materials();
  Scores();
  Players();
  std::printf("seedgen: %d seed files in %s\n", g_written, argv[1]);
  return 0;
}
