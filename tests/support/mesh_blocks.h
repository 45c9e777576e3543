// Mesh blocks for the suites, written by our own mesh writer from a
// description, and handed over as the archive hands blocks over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testmesh {

// A root bone of length 1 along forward and a tip at its end point, over a box.
inline const char* const kTwoBones = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone TIP 0   0 1 0  0 1 0  0 0 1  1 end
group 0
skin 0 1
box 1 1 1
)";

// The block of a description; a description or mesh the writer refuses
// fails the calling test.
std::vector<uint8_t> Build(const std::string& description);
// A tracked copy (MEM_Alloc), which a loader may take over.
uint8_t* Tracked(const std::vector<uint8_t>& bytes);

}  // namespace testmesh
