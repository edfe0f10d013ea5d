// Which variant of the MD5 compression function this machine runs, for tools and benchmarks.
#pragma once

#include <string_view>

namespace Engine {

// The variant in use: "portable" or "avx512".
std::string_view CompressVariantName();
// Uses the variant of that name from now on (benchmarks); false, and no change, when this
// build or this machine cannot run it.
bool ForceCompressVariant(std::string_view name);
// Back to the automatic choice.
void ResetCompressVariant();

}  // namespace Engine
