#include "Md5Files.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "Md5Streams.h"
#include "OsFile.h"

namespace Engine {

namespace {

// Each open file is read in pieces of this size into a buffer of its own, kept for the next
// file: 16 lanes hold 4 MiB a thread.
constexpr std::size_t FilePiece = 256 * 1024;

class FileFeed final : public StreamFeed {
public:
    FileFeed(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>& indexes,
             const FileDoneFn& done, const FileProgressFn& progress)
        : names_(names), indexes_(indexes), done_(done), progress_(progress), open_(indexes.size()) {}

    ~FileFeed() {
        for (OpenFile& o : open_)
            if (o.file.valid()) OsFile::CloseFile(o.file);
    }

    // Files that said they were empty: DigestOfFile reads those to their end.
    std::vector<std::size_t> unsized;

    OsFile::Error Open(std::size_t s, std::int64_t& size) override {
        OpenFile& o = open_[s];
        if (OsFile::Error e = OsFile::OpenForDigest(names_[indexes_[s]], o.file, size)) return e;
        if (size == 0) {
            OsFile::CloseFile(o.file);
            unsized.push_back(s);
            o.unsized = true;
            return OsFile::MakeError(OsFile::ErrorKind::Other, 0);  // not reported: see Done
        }
        OsFile::ReadSequentially(o.file);
        if (!pool_.empty()) {
            o.buffer = std::move(pool_.back());
            pool_.pop_back();
        }
        // Small files need small buffers: memory touched for nothing costs page faults.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, FilePiece));
        if (o.buffer.size() < want) o.buffer.resize(want);
        return {};
    }

    StreamPiece Next(std::size_t s) override {
        OpenFile& o = open_[s];
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(o.file, o.buffer.data(), o.buffer.size(), got))
            return StreamPiece{nullptr, 0, std::move(e)};
        return StreamPiece{o.buffer.data(), got, {}};
    }

    void Done(std::size_t s, const DigestResult& result, const TDigest& digest) override {
        OpenFile& o = open_[s];
        if (o.file.valid()) OsFile::CloseFile(o.file);
        if (!o.buffer.empty()) pool_.push_back(std::move(o.buffer));
        o.buffer = {};
        if (!o.unsized) done_(indexes_[s], result, digest);
    }

    void Progress(std::size_t s, std::int64_t position) override {
        if (progress_) progress_(indexes_[s], position);
    }

private:
    struct OpenFile {
        OsFile::FileHandle file;
        std::vector<std::uint8_t> buffer;
        bool unsized = false;
    };
    const std::vector<std::filesystem::path>& names_;
    const std::vector<std::size_t>& indexes_;
    const FileDoneFn& done_;
    const FileProgressFn& progress_;
    std::vector<OpenFile> open_;
    std::vector<std::vector<std::uint8_t>> pool_;
};

class FileProgress final : public ProgressReceiver {
public:
    FileProgress(const FileProgressFn& progress, std::size_t index) : progress_(progress), index_(index) {}
    void DigestProgress(const Progress& p) override {
        if (progress_) progress_(index_, p.position);
    }

private:
    const FileProgressFn& progress_;
    std::size_t index_;
};

// One thread's share of the list.
bool hashShare(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>& indexes,
               const StopRequest& stop, const FileDoneFn& done, const FileProgressFn& progress) {
    FileFeed feed(names, indexes, done, progress);
    if (!HashStreams(indexes.size(), feed, stop)) return false;
    for (std::size_t s : feed.unsized) {
        if (stop.load(std::memory_order_relaxed)) return false;
        TDigest digest;
        FileProgress receiver(progress, indexes[s]);
        const DigestResult result = DigestOfFile(names[indexes[s]], stop, &receiver, digest);
        if (result.status == DigestStatus::Stopped) return false;
        done(indexes[s], result, digest);
    }
    return true;
}

// Up to this many files the sizes are looked up first, so that each thread gets about the
// same number of bytes and starts with its largest files: the lanes then stay full to the
// end, where the last streams run alone. Above it, files are dealt out in turn.
constexpr std::size_t SortedUpTo = 4096;

std::vector<std::vector<std::size_t>> shares(const std::vector<std::filesystem::path>& names, unsigned threads) {
    std::vector<std::vector<std::size_t>> out(threads);
    if (names.size() > SortedUpTo) {
        for (std::size_t i = 0; i < names.size(); ++i) out[i % threads].push_back(i);
        return out;
    }
    std::vector<std::pair<std::uintmax_t, std::size_t>> bySize;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(names[i], ec);
        bySize.emplace_back(ec ? 0 : size, i);
    }
    std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::uintmax_t> load(threads, 0);
    for (const auto& [size, i] : bySize) {
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        out[least].push_back(i);
        load[least] += size + 4096;  // opening a file costs something too
    }
    return out;
}

}  // namespace

bool DigestOfFiles(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                   const FileDoneFn& done, const FileProgressFn& progress) {
    if (threads < 1) threads = 1;
    if (names.size() < 2 * threads) threads = 1;
    const std::vector<std::vector<std::size_t>> share = shares(names, threads);
    std::vector<std::thread> helpers;
    std::atomic<bool> helpersOk{true};
    std::vector<std::size_t> mine{0};  // the shares this thread hashes
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&, t] {
                if (!hashShare(names, share[t], stop, done, progress)) helpersOk = false;
            });
        } catch (const std::system_error&) {
            mine.push_back(t);  // no thread: this one takes the share
        }
    }
    bool ok = true;
    for (std::size_t t : mine) ok = hashShare(names, share[t], stop, done, progress) && ok;
    for (std::thread& h : helpers) h.join();
    return ok && helpersOk;
}

}  // namespace Engine
