// The digests of many files, several hashed at once in the lanes of the vector unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "Engine.h"
#include "Md5Streams.h"  // HashTogether

namespace Engine {

// Called once per file, from the hashing thread that had it, in no set order.
using FileDoneFn = std::function<void(std::size_t index, const DigestResult& result, const TDigest& digest)>;
// Called at the positions DigestOfFile reports, in order for each file.
using FileProgressFn = std::function<void(std::size_t index, std::int64_t position)>;
// Called once a file is open, with the size DigestOfFile's `opened` sees, before its first
// position.
using FileOpenedFn = std::function<void(std::size_t index, std::int64_t size)>;

// The digests to compute beside the MD5 of the file at index (SHA-256 and the like), or null
// for none; asked once for each file that opens, from the thread that opened it. They take
// every byte the MD5 covers, in order, on whichever core is free, each piece from the buffer
// the MD5 hashes (the file is read once), and are done with them before `done` is called for
// the file, whatever its result; the caller finishes them.
using OtherDigestsFn = std::function<ByteSink*(std::size_t index)>;

// Hashes the named files on `threads` threads, each thread many files at once, in an order of
// its own (largest first where the list is not too long). A file's digest and result are DigestOfFile's for
// it. Stopped when stop ended the work (then files not yet reported never are, and
// open ones are reported Stopped). Where the list's first file is read from a rotating disk
// (the system's cache does not hold it whole), one thread reads the list, and a file read
// from there that is larger than one read (256 KiB) is read alone from start to end: the
// disk is never made to seek between files in the middle of one.
ListEnd DigestOfFiles(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                      const FileDoneFn& done, const FileProgressFn& progress = {}, const OtherDigestsFn& others = {});

// The same, but the files are taken in list order, each by whichever thread has a lane free:
// every file before the last one taken has been started, so the earliest file not finished
// is always being hashed, and a caller that shows the results in list order waits only for
// files that are on their way. One thread hashes until the files opened hold 32 MiB, then
// `threads` do (a list of small files leaves the other cores to the window showing it), unless
// a file opened by then was to be read alone from a rotating disk: then one thread does. A
// file that says it is empty, or a large one read from a rotating disk, is read alone (to its
// end, as DigestOfFile does) when its turn comes.
ListEnd DigestOfFilesInOrder(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                             const FileDoneFn& done, const FileProgressFn& progress = {},
                             const FileOpenedFn& opened = {}, const OtherDigestsFn& others = {});

}  // namespace Engine
