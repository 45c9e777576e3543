// Shared helpers of the world suites: a fresh data folder with the log open
// in it, every world table and hook back at its start, chunks written by our
// own chunk writer and registered as the archive load registers them, and
// mesh blocks made by our mesh writer.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/mesh.h"
#include "script/scr.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "support/files.h"
#include "support/mesh_blocks.h"
#include "tools/lib/lvl_write.h"
#include "world/area.h"
#include "world/chunk.h"
#include "world/item.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/save.h"
#include "world/worldhooks.h"

namespace worldtest {

// The chunk's bytes in a tracked block, as the archive hands them over;
// none (and a failed expectation) when the writer refuses the description.
inline uint8_t* BuildChunk(const std::string& description, int32_t* size) {
  LvlwChunk chunk;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LVLW_Parse(description, &chunk, &error) || !LVLW_Build(chunk, &bytes, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size() + 1, "test chunk");
  std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0;
  *size = (int32_t)bytes.size();
  return block;
}

// Registers a chunk as the archive load would; true when it was taken (the
// block then belongs to the chunk table).
inline bool RegisterChunk(const std::string& description, const char* cid = "LVL_TEST") {
  int32_t size = 0;
  uint8_t* block = BuildChunk(description, &size);
  if (!block) return false;
  if (LVL_Register(block, size, cid)) return true;
  MEM_Free(block, "test chunk");
  return false;
}

// Enters a mesh from a description under a name, as the archive would; its row.
inline int32_t LoadMesh(const char* name, const std::string& description) {
  const std::vector<uint8_t> bytes = testmesh::Build(description);
  uint8_t* block = testmesh::Tracked(bytes);
  const int32_t row = MESH_Load(name, block, (int32_t)bytes.size());
  if (!row) {
    ADD_FAILURE() << name << " was not loaded";
    MEM_Free(block, "test");
  }
  return row;
}

// A box of the given size with a collision mesh of its faces.
inline int32_t LoadBoxMesh(const char* name, float size) {
  const std::string s = std::to_string(size);
  return LoadMesh(name, "group 0\nbox " + s + " " + s + " " + s + "\ncollision\n");
}

inline int Count(ObjectList& list) {
  int n = 0;
  for (Object* o = list.First(); o != list.End(); o = o->next) n++;
  return n;
}

// The objects of a list made from templates, by template name, in list order.
inline std::vector<std::string> Names(ObjectList& list) {
  std::vector<std::string> out;
  for (Object* o = list.First(); o != list.End(); o = o->next) out.push_back(o->tmpl ? o->tmpl->item.name : "?");
  return out;
}

class WorldTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    dir = testfiles::MakeTempDir("world");
    ASSERT_FALSE(dir.empty());
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, UTF_FromUtf8(dir.string()).c_str());
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    LOG_ResetState();
    LOG_Open();
    WORLD_ResetHooks();
    OBJ_InitLists();
    OBJ_Current = OBJ_Running = OBJ_Newest = OBJ_Player = nullptr;
    SCR_Init();
    MESH_Reset();
    LVL_TestForgetAll();
    LVL_Reset();
    SAVE_Reset();
    ITEM_Reset();
    AREA_Reset();
  }

  void TearDown() override {
    WORLD_ResetHooks();
    SCR_ClearRoutines();
    OBJ_DestroyAll();
    LVL_TestForgetAll();
    AREA_Shutdown();
    MESH_Reset();
    LOG_ResetState();
    testfiles::RemoveDir(dir);
  }

  std::string Log() const { return testfiles::ReadFile(dir / "Log.txt"); }
};

}  // namespace worldtest
