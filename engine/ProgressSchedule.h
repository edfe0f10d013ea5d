// Where a file's progress is reported: the one schedule that DigestOfFile (the tracked update,
// fed whole or in pieces) and the lane scheduler both follow, so that a window sees the same
// positions whichever way the file was hashed.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Engine.h"

namespace Engine::detail {

// A file of known size is hashed as tracked updates of ProgressStep bytes each, from its first
// byte (the last one shorter): the update that begins at updateStart ends here.
constexpr std::int64_t UpdateEnd(std::int64_t size, std::int64_t updateStart) {
    return std::min(size, updateStart + std::int64_t{ProgressStep});
}

// Inside one update, its blocks counted from 0 (block 0 is the one that completes the bytes
// buffered before it, or the update's first): block FirstReportBlock and every
// ReportEveryBlocks-th block after it are followed by a report naming the block's start, as
// long as the block lies whole in the update; the update's last whole block is followed by one
// naming its end. An update shorter than a block only buffers its bytes and reports nothing.
// (A byte counter grows by 64 after each block past block 0; the block whose check finds it
// above ProgressInterval reports, and the counter starts again.)
inline constexpr std::int64_t ReportEveryBlocks = ProgressInterval / BlockLength + 1;
inline constexpr std::int64_t FirstReportBlock = ReportEveryBlocks + 1;  // block 0 is not counted
static_assert(FirstReportBlock == 81922 && ReportEveryBlocks == 81921, "the positions reported are the program's own");

}  // namespace Engine::detail
