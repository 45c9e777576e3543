/*
 * Builds mesh bytes from a text description with the mesh writer, and copies bytes into MEM_Alloc
 * blocks. Parse or build errors fail the calling test.
 */
#include "support/mesh_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shell/mem.h"
#include "tools/lib/bfm_write.h"

std::vector<uint8_t> testmesh::Build(const std::string& description) {
  BfmwMesh mesh;
  std::string error;
  EXPECT_TRUE(BFMW_Parse(description, &mesh, &error)) << error;
  std::vector<uint8_t> out;
  EXPECT_TRUE(BFMW_Build(mesh, &out, &error)) << error;
  return out;
}

uint8_t* testmesh::Tracked(const std::vector<uint8_t>& bytes) {
  // Empty input still asks for one byte, never zero.
  uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size() ? bytes.size() : 1, "test");
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}
