// The order in which the game's modules start, run each frame, end a level
// and shut down. WinMain drives it; the shell's main loop reaches the game
// only through GAME_LoopCall, which WinMain registers.
#pragma once
#include <cstdint>

// The entry point. Gives 0 when start-up stops, else the main loop's 1.
int  WinMain(void* instance);
// The loop side's one entry into the game (APP_CALL_* of shell/app.h): the
// frame, the sound following the focus, the maximise reset, the lost device.
bool GAME_LoopCall(int32_t call);

struct Object;

// The steps of start-up, in order, as WinMain and GAME_Init finish each:
// video, settings and paths; the window; module start-up and the device;
// the archive opened; the splash screens; the content types and loading
// hooks set; the content loaded; text, fonts and skeletons; players,
// effect variants and the title; the first frame drawn and presented.
enum GameStartStep {
  GAME_START_VIDEO, GAME_START_WINDOW, GAME_START_SYSTEMS, GAME_START_ARCHIVE, GAME_START_SPLASH,
  GAME_START_LOADING, GAME_START_CONTENT, GAME_START_TEXT, GAME_START_TITLE, GAME_START_FIRST_FRAME
};
// A bench's mark, called as each step ends (none: nothing is called). It is
// dropped after the first frame.
void GAME_SetStartMark(void (*mark)(GameStartStep step));

void GAME_InitSystems();   // module start-up after the window exists, ending with the device
// The entries the modules below the game call it through: the level clear,
// the game mode and selection swing, the board's services and level start,
// the HUD's and the editor's calls into the game flow. The first step of
// start-up.
void GAME_ConnectModules();
void GAME_Start();         // GAME_Init, then the per-run resets
void GAME_Init();          // assets, text, players and the first game mode; stops at a failure
void GAME_Frame();         // one whole frame
// The parts of the frame a caller can time, in the frame's order.
enum GameFramePart {
  GAME_PART_SOUND,       // the sound update before the frame
  GAME_PART_INPUT,       // input, text and the mode switch
  GAME_PART_SCRIPTS,     // the world's scripts, scene, camera, walks and leeches
  GAME_PART_RULES,       // the board's rules
  GAME_PART_OBJECTS,     // the object pass and the detectors
  GAME_PART_PUPPETS,
  GAME_PART_PARTICLES,   // particles and lights
  GAME_PART_SCENE,       // the scene begun, cleared and set up
  GAME_PART_QUEUE,       // the world queued on its materials
  GAME_PART_FLUSH,       // the world's material queues drawn through the device
  GAME_PART_SCREEN,      // pages and HUD
  GAME_PART_PRESENT,     // the scene ended and presented, the frame's last steps
  GAME_PART_COUNT
};
// A bench's mark, called as each part of every frame ends; none by default.
void GAME_SetFrameMark(void (*mark)(GameFramePart part));
void GAME_MarkFramePart(GameFramePart part);   // the end of a part, from the step that ends it
void GAME_UpdateWorld();   // the world's per-frame update
void GAME_DrawWorld();     // the 3D world's draw
Object* GAME_ResetWorld(); // the world reset before a board is built; gives the new player object
void GAME_ResetWorldForBoard();   // the same, as the board's level start calls it
void GAME_ClearLevel();    // ends everything of the current level
// The level start's reads from the catalogue: the current pack level (a
// folder pack's as the player's file), then the temporary copy of an
// archive level deleted; the current arcade level the same way.
void GAME_ReadPackLevel();
void GAME_ReadArcadeLevel();
// Only the environment (kind and background layers) of the "Puzzle" pack's
// level of that title: the editor's scenery presets. False when there is none.
bool GAME_LoadPresetLevel(const char* title);
void GAME_OnLvlChunk();    // the archive's loader of level chunks (LVL, kept)
void GAME_Shutdown();      // sound, device and log closed; the log last
void GAME_OnLedChunk();    // the archive's loader of level lists (LED): packs and arcade levels
void GAME_OnPfxChunk();    // the archive's loader of PFX items: the current item becomes an effect
void GAME_MakeEffectVariants();   // the colour variants of the one-colour effects
