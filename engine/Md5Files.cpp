#include "Md5Files.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Md5Streams.h"
#include "OsFile.h"
#include "SideDigests.h"

namespace Engine {

namespace {

// Each open file is read in pieces of this size into a buffer of its own, kept for the next
// file: 16 lanes hold 4 MiB a thread.
constexpr std::size_t FilePiece = 256 * 1024;

// Reading the file's bytes would move a rotating disk's head.
bool readsFromRotatingDisk(OsFile::FileHandle file, std::int64_t size) {
    return OsFile::OnRotatingDisk(file) && !OsFile::InFileCache(file, size);
}

// The calls a thread makes about its files.
struct FileCalls {
    const FileDoneFn& done;
    const FileProgressFn& progress;
    const FileOpenedFn& opened;
    const OtherDigestsFn& others;
    detail::SidePool* sidePool = nullptr;   // the threads of the other digests (with others)
    std::atomic<bool>* sawAlone = nullptr;  // set once a file is to be read alone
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

// Stream s of a thread is the file share[s] of the list, or, without a share, the next file
// of the list that no thread has taken yet (nextInList).
class FileFeed final : public StreamFeed {
public:
    FileFeed(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>* share,
             std::atomic<std::size_t>* nextInList, const FileCalls& calls, const StopRequest& stop)
        : names_(names), share_(share), nextInList_(nextInList), calls_(calls), stop_(stop),
          open_(share != nullptr ? share->size() : names.size()) {}

    ~FileFeed() {
        for (OpenFile& o : open_)
            if (o.file.valid()) OsFile::CloseFile(o.file);
    }

    std::size_t Streams() const { return open_.size(); }

    // Files that said they were empty, with a share: DigestOfFile reads those to their end
    // once the lanes are done.
    std::vector<std::size_t> unsized;

    OsFile::Error Open(std::size_t s, std::int64_t& size) override {
        OpenFile& o = open_[s];
        o.side.reset();
        o.ticket = 0;
        o.fed = 0;
        if (share_ != nullptr) {
            o.index = (*share_)[s];
        } else {
            o.index = stoppedInOpen ? names_.size() : nextInList_->fetch_add(1);
            if (o.index >= names_.size()) {
                o.reported = true;  // the list is used up: no file
                return OsFile::MakeError(OsFile::ErrorKind::Other, 0);
            }
        }
        if (OsFile::Error e = OsFile::OpenForDigest(names_[o.index], o.file, size)) return e;
        if (size == 0) {
            OsFile::CloseFile(o.file);
            o.reported = true;
            // Without a share its turn is now: the files after it wait for it in list order.
            if (share_ != nullptr)
                unsized.push_back(s);
            else if (!readUnsized(o.index))
                stoppedInOpen = true;
            return OsFile::MakeError(OsFile::ErrorKind::Other, 0);  // not reported: see Done
        }
        // From a rotating disk the lanes get only files read whole in one piece: a larger file
        // read beside others would make the disk seek between them at every piece. Files the
        // system's cache holds whole are read from memory, not from the disk.
        o.alone = size > static_cast<std::int64_t>(FilePiece) && readsFromRotatingDisk(o.file, size);
        if (o.alone && calls_.sawAlone != nullptr) calls_.sawAlone->store(true);
        if (calls_.opened) calls_.opened(o.index, size);
        OsFile::ReadSequentially(o.file);
        if (!pool_.empty()) {
            o.buffer = std::move(pool_.back());
            pool_.pop_back();
        }
        // Small files need small buffers: memory touched for nothing costs page faults.
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, FilePiece));
        if (o.buffer.size() < want) o.buffer.resize(want);
        o.size = size;
        ByteSink* sink = calls_.others ? calls_.others(o.index) : nullptr;
        // One buffer also then: the other digests are done with a piece about when the lanes
        // are (where not, this thread feeds them before it reads the next), and a second
        // buffer a file would cost memory and page faults that are dearer than the wait.
        if (sink != nullptr && calls_.sidePool != nullptr)
            o.side = std::make_unique<detail::SideStream>(*calls_.sidePool, *sink);
        return {};
    }

    StreamPiece Next(std::size_t s) override {
        OpenFile& o = open_[s];
        std::vector<std::uint8_t>& buffer = o.buffer;
        // The other digests are done with what this buffer held before.
        if (o.side) o.side->WaitFor(o.ticket);
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(o.file, buffer.data(), buffer.size(), got))
            return StreamPiece{nullptr, 0, std::move(e)};
        if (o.side) {
            // What the MD5 hashes of it: bytes past the size the open gave are not.
            const auto hashed = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), o.size - o.fed));
            if (hashed > 0) o.ticket = o.side->Add(buffer.data(), hashed);
            o.fed += static_cast<std::int64_t>(hashed);
        }
        return StreamPiece{buffer.data(), got, {}};
    }

    void Done(std::size_t s, const DigestResult& result, const TDigest& digest) override {
        OpenFile& o = open_[s];
        o.side.reset();  // waits until the other digests have every piece queued
        if (o.file.valid()) OsFile::CloseFile(o.file);
        if (!o.buffer.empty()) pool_.push_back(std::move(o.buffer));
        o.buffer = {};
        if (!o.reported) calls_.done(o.index, result, digest);
    }

    bool Alone(std::size_t s) override { return open_[s].alone; }

    void Progress(std::size_t s, std::int64_t position) override {
        if (calls_.progress) calls_.progress(open_[s].index, position);
    }

    // A file that said it was empty, read to its end as DigestOfFile does. False, and not
    // reported, when the stop request ended it.
    bool readUnsized(std::size_t index) {
        TDigest digest;
        FileProgress receiver(calls_.progress, index);
        const OpenedFn opened = [&](std::int64_t size) {
            if (calls_.opened) calls_.opened(index, size);
        };
        ByteSink* others = calls_.others ? calls_.others(index) : nullptr;
        const DigestResult result = DigestOfFile(names_[index], stop_, &receiver, digest, opened, others);
        if (result.status == DigestStatus::Stopped) return false;
        calls_.done(index, result, digest);
        return true;
    }

    // Without a share: the stop request ended a file read in Open; no more are taken.
    bool stoppedInOpen = false;

private:
    struct OpenFile {
        OsFile::FileHandle file;
        std::vector<std::uint8_t> buffer;
        std::unique_ptr<detail::SideStream> side;    // the other digests, if any
        std::uint64_t ticket = 0;                    // the buffer's last piece queued for them
        std::int64_t size = 0;                       // as the open gave it
        std::int64_t fed = 0;                        // bytes queued for the other digests
        std::size_t index = 0;
        bool reported = false;  // no Done for it: none taken, or reported elsewhere
        bool alone = false;     // read with no other file read beside it
    };
    const std::vector<std::filesystem::path>& names_;
    const std::vector<std::size_t>* share_;
    std::atomic<std::size_t>* nextInList_;
    const FileCalls& calls_;
    const StopRequest& stop_;
    std::vector<OpenFile> open_;
    std::vector<std::vector<std::uint8_t>> pool_;
};


// One thread's files: its share, or without one the files of the list taken in turn.
bool hashShare(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>* share,
               std::atomic<std::size_t>* nextInList, const FileCalls& calls, const StopRequest& stop) {
    FileFeed feed(names, share, nextInList, calls, stop);
    if (!HashStreams(feed.Streams(), feed, stop)) return false;
    for (std::size_t s : feed.unsized) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (!feed.readUnsized((*share)[s])) return false;
    }
    return !feed.stoppedInOpen;
}

// Runs part(t) for t = 0 .. threads - 1, part 0 on this thread and each other on a thread of
// its own; a part whose thread cannot be started runs here too. False when a part was.
bool onThreads(unsigned threads, const std::function<bool(unsigned)>& part) {
    std::vector<std::thread> helpers;
    std::atomic<bool> helpersOk{true};
    std::vector<unsigned> mine{0};  // the parts this thread runs
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&, t] {
                if (!part(t)) helpersOk = false;
            });
        } catch (const std::system_error&) {
            mine.push_back(t);  // no thread: this one takes the part
        }
    }
    bool ok = true;
    for (unsigned t : mine) ok = part(t) && ok;
    for (std::thread& h : helpers) h.join();
    return ok && helpersOk;
}

// Taken in list order, the files are hashed by one thread until those opened hold this many
// bytes, and then by one a core: small files are bound by opening and reading them, which one
// thread keeps up with, and the other core stays free for the window that shows them.
constexpr std::int64_t HelpersAfter = std::int64_t{32} << 20;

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

// At least one thread, and one alone for a list too short to give each thread two files.
unsigned threadsForLength(const std::vector<std::filesystem::path>& names, unsigned threads) {
    if (threads < 1) threads = 1;
    return names.size() < 2 * threads ? 1 : threads;
}

// Two threads reading at once would make a rotating disk seek between their files: where the
// list's first file is read from one, a single thread reads the list. (Taken in list order,
// the files decide as they open: see DigestOfFilesInOrder.)
unsigned threadsFor(const std::vector<std::filesystem::path>& names, unsigned threads) {
    threads = threadsForLength(names, threads);
    if (threads == 1) return 1;
    OsFile::FileHandle first;
    std::int64_t size = 0;
    if (!OsFile::OpenForDigest(names.front(), first, size)) {
        const bool rotating = readsFromRotatingDisk(first, size);
        OsFile::CloseFile(first);
        if (rotating) return 1;
    }
    return threads;
}

}  // namespace

bool HashTogether(std::size_t files) { return files >= 3; }

bool DigestOfFiles(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                   const FileDoneFn& done, const FileProgressFn& progress, const OtherDigestsFn& others) {
    // The other digests use every core, also where one thread reads the list.
    std::optional<detail::SidePool> sidePool;
    if (others) sidePool.emplace(std::max(1u, threads));
    threads = threadsFor(names, threads);
    const std::vector<std::vector<std::size_t>> share = shares(names, threads);
    const FileOpenedFn noOpened;
    const FileCalls calls{done, progress, noOpened, others, sidePool ? &*sidePool : nullptr};
    return onThreads(threads, [&](unsigned t) { return hashShare(names, &share[t], nullptr, calls, stop); });
}

bool DigestOfFilesInOrder(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                          const FileDoneFn& done, const FileProgressFn& progress, const FileOpenedFn& opened,
                          const OtherDigestsFn& others) {
    std::optional<detail::SidePool> sidePool;
    if (others) sidePool.emplace(std::max(1u, threads));
    threads = threadsForLength(names, threads);
    std::atomic<std::size_t> nextInList{0};
    // The other threads start once the files opened hold HelpersAfter bytes, unless one of them
    // was to be read alone: a second thread reading beside it would make the disk seek.
    std::atomic<std::int64_t> openedBytes{0};
    std::atomic<bool> sawAlone{false};
    std::atomic<bool> helpersStarted{threads < 2};
    std::mutex helpersLock;
    std::vector<std::thread> helpers;
    std::atomic<bool> helpersOk{true};
    FileOpenedFn counted;
    const FileCalls calls{done, progress, counted, others, sidePool ? &*sidePool : nullptr, &sawAlone};
    counted = [&](std::size_t index, std::int64_t size) {
        if (opened) opened(index, size);
        if (openedBytes.fetch_add(size) + size < HelpersAfter || sawAlone.load() || helpersStarted.exchange(true))
            return;
        std::lock_guard<std::mutex> guard(helpersLock);
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back([&] {
                    if (!hashShare(names, nullptr, &nextInList, calls, stop)) helpersOk = false;
                });
            } catch (const std::system_error&) {
                break;  // the threads there are take the files
            }
        }
    };
    const bool ok = hashShare(names, nullptr, &nextInList, calls, stop);
    std::vector<std::thread> started;
    {
        std::lock_guard<std::mutex> guard(helpersLock);
        started = std::move(helpers);
    }
    for (std::thread& h : started) h.join();
    return ok && helpersOk;
}

}  // namespace Engine
