// What a run computes beside the MD5 of every file (RunOptions): the window sets it, the run
// and the digests it computes beside the MD5 read it.
#pragma once

namespace Run {

struct RunOptions {
    bool sha256 = false;  // each entry gains its SHA-256 line
};

}  // namespace Run
