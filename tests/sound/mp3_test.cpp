// The user's MP3 player: the per-player settings file (defaults, the words
// read and the one ignored, a round trip with non-ASCII folders, names made
// one file name), and the player itself over real MP3 files of silence:
// the folder's files in name order, the volume it plays at, Ctrl+S and the
// end of a file for the next, and the music group silent while it plays.
#include "sound/mp3.h"

#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "support/sound_suite.h"
#include "shell/key.h"
#include "sound/snd.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

constexpr int MP3_FRAME_BYTES = 417;      // MPEG-1 layer III, 128 kbit/s, 44100 Hz
constexpr int MP3_FRAME_SAMPLES = 1152;

// An MP3 file of silence: frames whose side information is all zero
// decode to nothing but zeros.
std::string SilentMp3(int frames) {
  std::string f;
  for (int i = 0; i < frames; ++i) {
    std::string frame(MP3_FRAME_BYTES, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)0xFB;   // MPEG-1, layer III, no CRC
    frame[2] = (char)0x90;   // 128 kbit/s, 44100 Hz
    frame[3] = (char)0xC0;   // mono
    f += frame;
  }
  return f;
}

class Mp3Test : public SoundSuite {
protected:
  void SetUp() override {
    SoundSuite::SetUp();
    KeyState = KeyStateRec{};
    players = dir / "Players";
    fs::create_directories(players);
  }
  void TearDown() override {
    KeyState = KeyStateRec{};
    SoundSuite::TearDown();
  }
  std::u16string Players() const { return UTF_FromUtf8(players.string()); }
  void Load(const char16_t* player) { MP3_LoadSettings(Players().c_str(), player); }
  std::string FileOf(const char* player) const { return ReadFile(players / (std::string(player) + ".Mp3")); }
  // A folder of MP3 files (and others) for the player.
  fs::path MusicFolder(const std::vector<std::string>& names, int frames = 40) {
    const fs::path music = dir / "Music";
    fs::create_directories(music);
    for (const std::string& n : names) {
      if (n.back() == '/') fs::create_directories(music / n);
      else WriteFile(music / n, n.rfind("bad", 0) == 0 ? std::string(5000, 'x') : SilentMp3(frames));
    }
    return music;
  }
  void Start(const fs::path& folder, bool random = false) {
    UTF_Copy(Mp3Player.folder, MP3_FOLDER_SIZE, UTF_FromUtf8(folder.string() + "/").c_str());
    Mp3Player.random = random;
    Mp3Player.playing = 1;
    MP3_Enable();
  }
  static std::vector<std::string> Left() {
    std::vector<std::string> v;
    for (int i = 0; i < Mp3Player.fileCount; ++i) v.push_back(UTF_ToUtf8(Mp3Player.files[i]));
    return v;
  }
  static int32_t MediaBuffer() { return FAKEAUDIO_BufferId(Mp3Player.media.buffer); }
  static int64_t MediaVolume() {
    const FakeAudioCall* c = FakeAudio.Last("SetVolume", MediaBuffer());
    return c ? c->value : 1;
  }
  // Mixes frames in steps, updating the player after each as the frames would.
  static void Play(uint32_t frames) {
    std::vector<int16_t> out(2048);
    for (uint32_t done = 0; done < frames; done += 1024) {
      ASSERT_TRUE(FAKEAUDIO_Render(out.data(), 1024));
      MP3_Update();
    }
  }

  fs::path players;
};

/*---- the settings file ----*/

TEST_F(Mp3Test, APlayerWithoutSettingsGetsTheDefaultsWritten) {
  Mp3Player.random = 0;
  Load(u"Anna");
  EXPECT_EQ(FileOf("Anna"), " DIR \"\"\" RANDOM END");
  EXPECT_EQ(Mp3Player.folder[0], 0);
  EXPECT_EQ(Mp3Player.random, 1);
  EXPECT_EQ(Mp3Player.playing, 0);
  EXPECT_EQ(Mp3Player.open, 0);
}

TEST_F(Mp3Test, SettingsRoundTripWithFoldersOfAnyScript) {
  // The players folder itself is non-ASCII too.
  players = dir / "Spieler Ärger";
  fs::create_directories(players);
  const std::u16string folder = u"/home/zoë/Musik/日本の歌 \"live\"";
  UTF_Copy(Mp3Player.folder, MP3_FOLDER_SIZE, folder.c_str());
  Mp3Player.random = 0;
  MP3_SaveSettings(Players().c_str(), u"Zoë");
  const std::string text = FileOf("Zoë");
  EXPECT_EQ(text.rfind(" DIR \"\"47 104 111 109 101 47 122 111 235 47 ", 0), 0u) << text;
  EXPECT_EQ(text.find("RANDOM"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), " END");
  MP3_ResetState();
  Load(u"Zoë");
  EXPECT_EQ(std::u16string(Mp3Player.folder), folder);
  EXPECT_EQ(Mp3Player.random, 0);
  EXPECT_EQ(Mp3Player.playing, 0);
}

TEST_F(Mp3Test, WordsAreKnownByTheirFirstThreeLettersAndPlayingIsNeverRead) {
  const struct { const char* text; const char16_t* folder; uint8_t random; } cases[] = {
      {" DIR \"\"47 109 \" RANDOM PLAYING END", u"/m", 1},
      {" PLAYING DIR \"\"47 \" END", u"/", 0},
      {" RANdomly DIRECTORY \"plain\" PLAY END", u"plain", 1},
      {" RANDOM BOGUS DIR \"\"47 \" END", u"", 1},
      {"", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MP3_ResetState();
    WriteFile(players / "Ben.Mp3", c.text);
    Load(u"Ben");
    EXPECT_EQ(std::u16string(Mp3Player.folder), c.folder);
    EXPECT_EQ(Mp3Player.random, c.random);
    EXPECT_EQ(Mp3Player.playing, 0) << "nothing switches the player on";
    EXPECT_EQ(FileOf("Ben"), c.text) << "a file that opens is not rewritten";
  }
}

TEST_F(Mp3Test, UnchangedSettingsLeaveThePlayerAlone) {
  WriteFile(players / "Cleo.Mp3", " DIR \"\"67 58 47 77 \" RANDOM END");
  UTF_Copy(Mp3Player.folder, MP3_FOLDER_SIZE, u"c:/m");
  Mp3Player.random = 1;
  SoundState.dirty = 0;
  Load(u"Cleo");
  EXPECT_EQ(SoundState.dirty, 0) << "the same folder in another case is the same";
  Mp3Player.random = 0;
  Load(u"Cleo");
  EXPECT_EQ(SoundState.dirty, 1) << "a change restarts the player";
}

TEST_F(Mp3Test, APlayerNameIsOneFileNameInThePlayersFolder) {
  Load(u"../../evil/name");
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".Mp3") continue;
    ++files;
    EXPECT_EQ(e.path().parent_path(), players);
    EXPECT_EQ(e.path().filename().string(), "___.._evil_name.Mp3");
  }
  EXPECT_EQ(files, 1);
  // No player: nothing is read or written.
  Load(nullptr);
  Load(u"");
  MP3_SaveSettings(Players().c_str(), nullptr);
  EXPECT_EQ(std::distance(fs::directory_iterator(players), fs::directory_iterator()), 1);
}

/*---- the player ----*/

TEST_F(Mp3Test, ThePlayerIsInertUnlessPlayingIsSet) {
  const fs::path music = MusicFolder({"a.mp3"});
  UTF_Copy(Mp3Player.folder, MP3_FOLDER_SIZE, UTF_FromUtf8(music.string()).c_str());
  MP3_Enable();
  EXPECT_EQ(Mp3Player.started, 1);
  EXPECT_EQ(Mp3Player.open, 0);
  EXPECT_FALSE(MP3_IsPlaying());
  MP3_Update();
  EXPECT_EQ(FakeAudio.buffersMade, 1) << "only the primary buffer of the start-up";
}

TEST_F(Mp3Test, TheFolderPlaysInNameOrderAndCtrlSSkips) {
  const fs::path music = MusicFolder({"b.mp3", "A.MP3", "c.Mp3", "notes.txt", "d.mp4", "e.mp3/", "f.mp"});
  Start(music);
  ASSERT_EQ(Mp3Player.open, 1);
  EXPECT_EQ(Left(), (std::vector<std::string>{"b.mp3", "c.Mp3"})) << "A.MP3 plays first";
  EXPECT_EQ(Mp3Player.folder[UTF_Len(Mp3Player.folder) - 1], u'c') << "the trailing separator went";
  EXPECT_TRUE(MP3_IsPlaying());
  EXPECT_EQ(SND_Attenuation(1, 1, SND_GROUP_MUSIC), 1.0f) << "the game's music is silent meanwhile";
  // The volume: focus x music volume x 1000 of 1000, as hundredths of a decibel.
  MP3_Update();
  EXPECT_EQ(MediaVolume(), (int64_t)(2000.0f * std::log10(0.6f)));
  SND_SetMute(true);
  MP3_Update();
  EXPECT_EQ(MediaVolume(), -10000);
  SND_SetMute(false);
  // Ctrl alone and S: the next file.
  KeyState.modifiers = KEYMOD_CTRL | KEYMOD_SHIFT;
  KeyState.keyPressedThisFrame = 'S';
  MP3_Update();
  EXPECT_EQ(Left().size(), 2u) << "not with Shift held as well";
  KeyState.modifiers = KEYMOD_CTRL;
  MP3_Update();
  EXPECT_EQ(Left(), (std::vector<std::string>{"c.Mp3"}));
  EXPECT_EQ(Mp3Player.open, 1);
  KeyState = KeyStateRec{};
  // The end of a file plays the next; the list is made again once it is empty.
  Play(40 * MP3_FRAME_SAMPLES + 2048);
  EXPECT_TRUE(Left().empty());
  Play(40 * MP3_FRAME_SAMPLES + 2048);
  EXPECT_EQ(Left(), (std::vector<std::string>{"b.mp3", "c.Mp3"}));
  EXPECT_EQ(Mp3Player.open, 1);
  MP3_Close();
  EXPECT_EQ(Mp3Player.open, 0);
  EXPECT_EQ(Mp3Player.media.buffer, nullptr);
}

TEST_F(Mp3Test, ARandomPickTakesOneOfTheFiles) {
  const fs::path music = MusicFolder({"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
  Start(music, true);
  EXPECT_EQ(Mp3Player.open, 1);
  EXPECT_EQ(Left().size(), 3u);
}

TEST_F(Mp3Test, WithNothingToPlayTheMusicComesBack) {
  const struct { const char* what; std::vector<std::string> names; } cases[] = {
      {"no MP3 files", {"readme.txt"}},
      {"files that will not decode", {"bad1.mp3", "bad2.mp3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MP3_ResetState();
    fs::remove_all(dir / "Music");
    Start(MusicFolder(c.names));
    EXPECT_EQ(Mp3Player.open, 0);
    EXPECT_EQ(Mp3Player.playing, 0);
    EXPECT_FALSE(MP3_IsPlaying());
    EXPECT_LT(SND_Attenuation(1, 1, SND_GROUP_MUSIC), 1.0f);
  }
  LOG_Close(false);
  EXPECT_EQ(Count(Log(), "MP3 : cannot play"), 2u);
}

TEST_F(Mp3Test, WhileSoundIsDisabledNothingIsReadOrWritten) {
  SND_ResetState();
  Config.noSound = 1;
  ASSERT_TRUE(SND_Init());
  Load(u"Dora");
  EXPECT_FALSE(fs::exists(players / "Dora.Mp3"));
  Mp3Player.playing = 1;
  EXPECT_FALSE(MP3_IsPlaying());
  MP3_Enable();
  EXPECT_EQ(Mp3Player.started, 0);
}

}  // namespace
