// Seed files for the fuzz targets, in each target's own format and written
// by our own writers: images of every kind the readers take, samples of each
// layout, mesh blocks with and without bones and collision, material texts
// score and player files, small archives of content items, short Ogg
// streams, skeleton texts, registry, settings and replay files, MP3 frames.
// scripts/fuzz runs it before fuzzing; the content the build makes seeds the
// targets too.
//   fuzz_seedgen <folder> [<content gen folder>]   writes <folder>/<kind>/<name>
#include <algorithm>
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
#include "support/ske_texts.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/mtl_write.h"
#include "tools/lib/ogg_write.h"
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

// Small archives of real content items: the smallest few of each kind the
// build made, under their kind's prefix, so that each input is quick to read
// whole. An archive of no items and one of a single item besides.
void Archives(const fs::path& gen) {
  const struct {
    const char* folder;
    const char* extension;
    const char* prefix;
  } kinds[] = {{"materials", ".mtl", "MTL_"}, {"sounds", ".wav", "SND_"}, {"effects", ".pfx", "PFX_"},
               {"puppets", ".pan", "PAN_"},   {"fonts", ".txt", "TXT_"},  {"chunks", ".lvl", "LVL_"}};
  std::vector<LmoWriteItem> items;
  for (const auto& k : kinds) {
    std::vector<std::pair<uintmax_t, fs::path>> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(gen / k.folder, ec))
      if (e.is_regular_file() && e.path().extension() == k.extension) files.push_back({e.file_size(), e.path()});
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size() && i < 1 && files[i].first <= 3000; i++) {
      LmoWriteItem item;
      item.cid = k.prefix + files[i].second.stem().string();
      for (char& c : item.cid) c = (char)std::toupper((unsigned char)c);
      if (item.cid.size() > 31 || !LMOW_ReadFile(files[i].second.string(), &item.data)) continue;
      items.push_back(item);
    }
  }
  if (items.empty()) items.push_back({"TXT_SEED", Bytes{'s', 'e', 'e', 'd', '\n'}});
  const struct {
    const char* name;
    std::vector<LmoWriteItem> items;
  } archives[] = {{"none.lmo", {}},
                  {"one.lmo", {items[0]}},
                  {"content.lmo", items},
                  {"twice.lmo", {items[0], items.back(), items[0]}}};
  for (const auto& a : archives) {
    Bytes bytes;
    std::string error;
    if (!LMOW_Build(a.items, &bytes, &error)) {
      std::fprintf(stderr, "seedgen: %s: %s\n", a.name, error.c_str());
      std::exit(1);
    }
    Put("lmo", a.name, bytes);
  }
}

// Short Ogg streams (half a second and less): each input is decoded whole,
// looping ones many times over.
void Oggs() {
  const struct {
    int rate, channels, frames;
  } streams[] = {{22050, 1, 11025}, {44100, 2, 4410}, {11025, 2, 300}};
  for (const auto& s : streams) {
    std::vector<int16_t> samples;
    for (int i = 0; i < s.frames * s.channels; i++) samples.push_back((int16_t)((i * 1531) % 16000 - 8000));
    Bytes ogg;
    if (!OGGW_Encode(s.rate, s.channels, samples, 0.1f, &ogg)) std::exit(1);
    Put("ogg", std::to_string(s.channels) + "ch_" + std::to_string(s.rate) + ".ogg", ogg);
  }
}

// Skeleton texts: a figure with every bone word and an animation with every
// key word, a figure with a sub-skeleton, and a bare one.
void Skeletons() {
  Put("ske", "figure.txt",
      std::string(skefiles::kFigure) +
          "SKELETON SKE_HAND\n  BONE 1 palm\n    TEXTURE TEX_HAND\n    SIZE 0.05 0.05\nEND\n"
          "ANIMATION ANI_OPEN\n  DURATION 0.5\n  KEY 0 1\n    NODE 1 0 0 0 1\nEND\n");
  Put("ske", "bare.txt", std::string("SKELETON SKE_OK\n BONE 1 a\nEND\nANIMATION ANI_C\n DURATION 2\nEND\n"));
}

// The registry file as the game keeps it, and one edited by hand.
void Registry() {
  Put("reg", "game.txt",
      std::string("# Zembrola registry key: dword <name> <number> | sz <name> <text>, %XX escapes\n"
                  "dword Windowed 1\ndword Volume 4294967295\nsz Current%20Player 2%2066%20111\n"
                  "sz Site http://example.invalid/scores\nsz Empty\ndword Code%20Flag 0\n"));
  Put("reg", "edited.txt",
      std::string("\xEF\xBB\xBF# edited\r\n\r\ndword  windowed   0\r\nsz Name caf%C3%A9\n"
                  "dword WINDOWED -1\nword bad 1\nsz\nsz a b c\n"));
}

// Config.txt and Settings.txt as written and as typed.
void Settings() {
  Put("cfg", "settings.txt", std::string("#WINDOWED(1)\n#WIDTH(1024)\n#HEIGHT(768)\n"));
  Put("cfg", "config.txt",
      std::string("Config: #windowed #TestForHoles #MUTE #nosound #LOGMEM\n#WIDTH 800 #HEIGHT 600\n"
                  "#XOFFSET -20 #YOFFSET +99999999\n"));
  Put("cfg", "bad.txt", std::string("#WIDTH wide #HEIGHT 10 #WINDOWED x #XOFFSET 1e9\n"));
}

// The MP3 player's settings, written as the game writes them.
void Mp3Settings() {
  const struct {
    const char16_t* folder;
    bool random, playing;
    const char* name;
  } files[] = {{u"/home/bo/Music", true, false, "random.Mp3"},
               {u"C:/M\u00fcsik/ \"quoted\"", false, true, "playing.Mp3"},
               {u"", false, false, "empty.Mp3"}};
  for (const auto& f : files) {
    PARSE_BeginWrite(u"", 4096);
    PARSE_WriteKey("DIR");
    PARSE_WriteWideString(f.folder);
    if (f.random) PARSE_WriteKey("RANDOM");
    if (f.playing) PARSE_WriteKey("PLAYING");
    PARSE_WriteKey("END");
    Put("mp3set", f.name, std::string(ParseState.text, (size_t)ParseState.length));
    PARSE_End();
  }
}

// Replay files with every event.
void Replays() {
  Put("replay", "all.txt",
      std::string("# every event\n1 move 400 300\n1 point 0 0 0\n2 ldown\n2 lup\n3 rdown\n3 rup\n"
                  "3 mdown\n3 mup\n4 wheel 1\n4 wheel -2\n5 keydown SPACE\n5 keyup 0x20\n6 key F12\n"
                  "6 key a\n7 char x\n7 char 233\n8 shot frame.ppm\n8 state state.txt\n9 quit\n"));
  Put("replay", "typed.txt", std::string("1 key RETURN\n2 char B\n2 char o\n3 key ESCAPE\nbad line\n4 key 7\n"));
}

// MPEG audio frames: headers of each layer, rate and mode with silent
// bodies, with and without an ID3v2 tag before them.
void Mp3Frames() {
  const struct {
    uint8_t b1, b2, b3;   // the header bytes after 0xFF
    int size;             // the frame's bytes
    const char* name;
  } kinds[] = {{0xFB, 0x90, 0x44, 417, "l3_128k_44100_stereo"},   // MPEG-1 layer III
               {0xFB, 0x50, 0xC4, 208, "l3_64k_44100_mono"},
               {0xF3, 0x88, 0xC4, 288, "l3_64k_16000_mono_mpeg2"},
               {0xFD, 0xA0, 0x04, 626, "l2_192k_44100_stereo"}};
  for (const auto& k : kinds)
    for (bool tag : {false, true}) {
      // A tag header of 10 bytes saying 10 bytes of tag follow.
      Bytes bytes;
      if (tag) bytes = Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      for (int frame = 0; frame < 6; frame++) {
        const size_t at = bytes.size();
        bytes.resize(at + (size_t)k.size, 0);
        bytes[at] = 0xFF, bytes[at + 1] = k.b1, bytes[at + 2] = k.b2, bytes[at + 3] = k.b3;
      }
      Put("mp3", std::string(k.name) + (tag ? "_id3" : "") + ".mp3", bytes);
    }
}

// Score lines as the score pages take them: the site, then name, score and
// level of each line, NUL-separated.
void Hiscores() {
  Put("hiscore", "two.txt", std::string("https://scores.example/zembrola\0Bo\0" "12000\0Symmetry\0Zo\xC3\xAB Ann\0-5\0", 62));
  std::string full = std::string("\0", 1);
  for (int i = 0; i < 12; i++)
    full += "Player " + std::to_string(i) + std::string("\0", 1) + std::to_string(i * 997) + std::string("\0", 1) +
            "Stacks of time " + std::to_string(i) + std::string("\0", 1);
  Put("hiscore", "full.txt", full);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seedgen <folder> [<content gen folder>]\n");
    return 2;
  }
  g_top = argv[1];
  Archives(argc == 3 ? fs::path(argv[2]) : fs::path());
  Oggs();
  Skeletons();
  Registry();
  Settings();
  Mp3Settings();
  Replays();
  Mp3Frames();
  Hiscores();
  Images();
  Samples();
  Meshes();
  Materials();
  Scores();
  Players();
  std::printf("seedgen: %d seed files in %s\n", g_written, argv[1]);
  return 0;
}
