// Mesh blocks for the suites, written by our own mesh writer from a
// description, and handed over as the archive hands blocks over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testmesh {

// The block of a description; a description or mesh the writer refuses
// fails the calling test.
std::vector<uint8_t> Build(const std::string& description);
// A tracked copy (MEM_Alloc), which a loader may take over.
uint8_t* Tracked(const std::vector<uint8_t>& bytes);

}  // namespace testmesh
