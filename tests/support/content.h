// The game's own content as the suites see it: every line of the archive's
// manifests, in packing order.
#pragma once
#include <vector>

#include "tools/lib/manifest.h"

namespace testcontent {

// Lines of content/manifests/*.txt in name order; a manifest that does not
// parse fails the calling test.
std::vector<ManifestLine> ManifestLines();

}  // namespace testcontent
