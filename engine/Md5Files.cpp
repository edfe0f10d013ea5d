#include "Md5Files.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Md5Streams.h"
#include "OsFile.h"
#include "OtherDigestFeed.h"

namespace Engine {

namespace {

// Each open file is read in pieces of this size into a buffer of its own, kept for the next
// file: 16 lanes hold 4 MiB a thread.
constexpr std::size_t FilePiece = 256 * 1024;

// How a file just opened is to be read: what a rotating disk asks, decided here alone. Where
// reading the file's bytes would move a rotating disk's head (the system's cache does not hold
// it whole), two threads reading at once would make the disk seek between their files: one
// thread reads the list. And a file larger than one read (FilePiece) is read alone, from start
// to end: beside others in the lanes the disk would seek between them at every piece (a file
// read whole in one piece moves the head no more in lanes than alone). Files the cache holds
// are read from memory: in lanes, on every core asked for. Asking costs a few system calls (the
// cache's answer a mapping): a file read in one piece is asked about only where it decides the
// threads (the list's first file, before the shares are dealt out).
struct ReadingPlan {
    bool alone = false;      // read with no other file read beside it
    bool oneThread = false;  // one thread reads the list
};
ReadingPlan planReading(OsFile::FileHandle file, std::int64_t size, bool decidesThreads) {
    const bool large = size > static_cast<std::int64_t>(FilePiece);
    if (!large && !decidesThreads) return {};
    const bool movesTheHead = OsFile::OnRotatingDisk(file) && !OsFile::InFileCache(file, size);
    return {movesTheHead && large, movesTheHead};
}

// Whether the helper threads of a list taken in order hash with the first one: they wait
// until the files opened hold enough bytes (Go), and never do once a file opened before that
// asked for one thread, or once the first thread has finished the list without them.
class HelperStart {
public:
    void Go() { decide(State::Go); }
    void Never() { decide(State::Never); }
    // Waits for the decision; true: hash.
    bool Wait() {
        std::unique_lock<std::mutex> guard(lock_);
        decided_.wait(guard, [&] { return state_ != State::Waiting; });
        return state_ == State::Go;
    }

private:
    enum class State { Waiting, Go, Never };
    void decide(State to) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (state_ != State::Waiting) return;  // the first decision stands
            state_ = to;
        }
        decided_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable decided_;
    State state_ = State::Waiting;
};

// The calls a thread makes about its files.
struct FileCalls {
    const FileDoneFn& done;
    const FileProgressFn& progress;
    const FileOpenedFn& opened;
    const OtherDigestsFn& others;
    detail::OtherDigestPool* otherPool = nullptr;  // the threads of the other digests (with others)
    HelperStart* helpers = nullptr;        // in list order: kept waiting by a file asking for one thread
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

// Which file of the list each stream of a thread is.
enum class Taking {
    Share,        // stream s is the file share[s]: the thread's share, dealt out before the start
    InListOrder,  // each stream is the next file of the list that no thread has taken yet
};

class FileFeed final : public StreamFeed {
public:
    FileFeed(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>& share,
             const FileCalls& calls, const StopRequest& stop)
        : taking_(Taking::Share), names_(names), share_(&share), calls_(calls), stop_(stop), open_(share.size()) {}
    FileFeed(const std::vector<std::filesystem::path>& names, std::atomic<std::size_t>& nextInList,
             const FileCalls& calls, const StopRequest& stop)
        : taking_(Taking::InListOrder), names_(names), nextInList_(&nextInList), calls_(calls), stop_(stop),
          open_(names.size()) {}

    ~FileFeed() {
        for (OpenFile& o : open_)
            if (o.file.valid()) OsFile::CloseFile(o.file);
    }

    std::size_t Streams() const { return open_.size(); }

    // Files that said they were empty, taking a share: DigestOfFile reads those to their end
    // once the lanes are done.
    std::vector<std::size_t> unsized;

    OpenedStream Open(std::size_t s) override {
        OpenFile& o = open_[s];
        o.otherStream.reset();
        o.ticket = 0;
        o.fed = 0;
        switch (taking_) {
        case Taking::Share:
            o.index = (*share_)[s];
            break;
        case Taking::InListOrder:
            o.index = stoppedInOpen ? names_.size() : nextInList_->fetch_add(1);
            if (o.index >= names_.size()) return skipped();  // the list is used up: no file
            break;
        }
        std::int64_t size = 0;
        if (OsFile::Error e = OsFile::OpenForDigest(names_[o.index], o.file, size))
            return {OpenedStream::Outcome::Failed, 0, std::move(e)};
        if (size == 0) {
            OsFile::CloseFile(o.file);
            // Taken in list order its turn is now: the files after it wait for it.
            if (taking_ == Taking::Share)
                unsized.push_back(s);
            else if (readUnsized(o.index) == DigestStatus::Stopped)
                stoppedInOpen = true;
            return skipped();
        }
        const ReadingPlan plan = planReading(o.file, size, false);
        o.alone = plan.alone;
        if (plan.oneThread && calls_.helpers != nullptr) calls_.helpers->Never();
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
        if (sink != nullptr && calls_.otherPool != nullptr)
            o.otherStream = std::make_unique<detail::OtherDigestStream>(*calls_.otherPool, *sink);
        return {OpenedStream::Outcome::Opened, size, {}};
    }

    StreamPiece Next(std::size_t s) override {
        OpenFile& o = open_[s];
        // The other digests are done with what the buffer held before.
        if (o.otherStream) o.otherStream->WaitFor(o.ticket);
        std::size_t got = 0;
        if (OsFile::Error e = OsFile::Read(o.file, o.buffer.data(), o.buffer.size(), got))
            return StreamPiece{nullptr, 0, std::move(e)};
        if (o.otherStream) {
            // What the MD5 hashes of it: bytes past the size the open gave are not.
            const auto hashed = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), o.size - o.fed));
            if (hashed > 0) o.ticket = o.otherStream->Add(o.buffer.data(), hashed);
            o.fed += static_cast<std::int64_t>(hashed);
        }
        return StreamPiece{o.buffer.data(), got, {}};
    }

    void Done(std::size_t s, const DigestResult& result, const TDigest& digest) override {
        OpenFile& o = open_[s];
        o.otherStream.reset();  // waits until the other digests have every piece queued
        if (o.file.valid()) OsFile::CloseFile(o.file);
        if (!o.buffer.empty()) pool_.push_back(std::move(o.buffer));
        o.buffer = {};
        calls_.done(o.index, result, digest);
    }

    bool Alone(std::size_t s) override { return open_[s].alone; }

    void Progress(std::size_t s, std::int64_t position) override {
        if (calls_.progress) calls_.progress(open_[s].index, position);
    }

    // A file that said it was empty, read to its end as DigestOfFile does, and reported unless
    // the stop request ended it (Stopped).
    DigestStatus readUnsized(std::size_t index) {
        TDigest digest;
        FileProgress receiver(calls_.progress, index);
        const OpenedFn opened = [&](std::int64_t size) {
            if (calls_.opened) calls_.opened(index, size);
        };
        ByteSink* others = calls_.others ? calls_.others(index) : nullptr;
        const DigestResult result = DigestOfFile(names_[index], stop_, &receiver, digest, opened, others);
        if (result.status != DigestStatus::Stopped) calls_.done(index, result, digest);
        return result.status;
    }

    // Taken in list order: the stop request ended a file read in Open; no more are taken.
    bool stoppedInOpen = false;

private:
    struct OpenFile {
        OsFile::FileHandle file;
        std::vector<std::uint8_t> buffer;
        std::unique_ptr<detail::OtherDigestStream> otherStream;  // the other digests, if any
        std::uint64_t ticket = 0;                    // the buffer's last piece queued for them
        std::int64_t size = 0;                       // as the open gave it
        std::int64_t fed = 0;                        // bytes queued for the other digests
        std::size_t index = 0;
        bool alone = false;  // read with no other file read beside it
    };
    static OpenedStream skipped() { return {OpenedStream::Outcome::Skipped, 0, {}}; }

    const Taking taking_;
    const std::vector<std::filesystem::path>& names_;
    const std::vector<std::size_t>* share_ = nullptr;        // taking a share
    std::atomic<std::size_t>* nextInList_ = nullptr;          // taking the list in order
    const FileCalls& calls_;
    const StopRequest& stop_;
    std::vector<OpenFile> open_;
    std::vector<std::vector<std::uint8_t>> pool_;
};


// One thread's share of the files.
ListEnd hashShare(const std::vector<std::filesystem::path>& names, const std::vector<std::size_t>& share,
               const FileCalls& calls, const StopRequest& stop) {
    FileFeed feed(names, share, calls, stop);
    if (HashStreams(feed.Streams(), feed, stop) == ListEnd::Stopped) return ListEnd::Stopped;
    for (std::size_t s : feed.unsized) {
        if (stop.load(std::memory_order_relaxed)) return ListEnd::Stopped;
        if (feed.readUnsized(share[s]) == DigestStatus::Stopped) return ListEnd::Stopped;
    }
    return ListEnd::Finished;
}

// The files of the list not taken yet, in turn, beside the other threads doing the same.
ListEnd hashInListOrder(const std::vector<std::filesystem::path>& names, std::atomic<std::size_t>& nextInList,
                     const FileCalls& calls, const StopRequest& stop) {
    FileFeed feed(names, nextInList, calls, stop);
    if (HashStreams(feed.Streams(), feed, stop) == ListEnd::Stopped || feed.stoppedInOpen) return ListEnd::Stopped;
    return ListEnd::Finished;
}

// Runs part(t) for t = 0 .. threads - 1, part 0 on this thread and each other on a thread of
// its own; a part whose thread cannot be started runs here too. Stopped when a part was.
ListEnd onThreads(unsigned threads, const std::function<ListEnd(unsigned)>& part) {
    std::vector<std::thread> helpers;
    std::atomic<bool> helperStopped{false};
    std::vector<unsigned> mine{0};  // the parts this thread runs
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&, t] {
                if (part(t) == ListEnd::Stopped) helperStopped = true;
            });
        } catch (const std::system_error&) {
            mine.push_back(t);  // no thread: this one takes the part
        }
    }
    bool stopped = false;
    for (unsigned t : mine) stopped = part(t) == ListEnd::Stopped || stopped;
    for (std::thread& h : helpers) h.join();
    return stopped || helperStopped ? ListEnd::Stopped : ListEnd::Finished;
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

// The shares are dealt out before any file opens: the list's first file asks planReading for
// them all. (Taken in list order, the files ask as they open: see DigestOfFilesInOrder.)
unsigned threadsFor(const std::vector<std::filesystem::path>& names, unsigned threads) {
    threads = threadsForLength(names, threads);
    if (threads == 1) return 1;
    OsFile::FileHandle first;
    std::int64_t size = 0;
    if (!OsFile::OpenForDigest(names.front(), first, size)) {
        const bool oneThread = planReading(first, size, true).oneThread;
        OsFile::CloseFile(first);
        if (oneThread) return 1;
    }
    return threads;
}

}  // namespace

ListEnd DigestOfFiles(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                      const FileDoneFn& done, const FileProgressFn& progress, const OtherDigestsFn& others) {
    // The other digests use every core, also where one thread reads the list.
    std::optional<detail::OtherDigestPool> otherPool;
    if (others) otherPool.emplace(std::max(1u, threads));
    threads = threadsFor(names, threads);
    const std::vector<std::vector<std::size_t>> share = shares(names, threads);
    const FileOpenedFn noOpened;
    const FileCalls calls{done, progress, noOpened, others, otherPool ? &*otherPool : nullptr};
    return onThreads(threads, [&](unsigned t) { return hashShare(names, share[t], calls, stop); });
}

ListEnd DigestOfFilesInOrder(const std::vector<std::filesystem::path>& names, unsigned threads, const StopRequest& stop,
                             const FileDoneFn& done, const FileProgressFn& progress, const FileOpenedFn& opened,
                             const OtherDigestsFn& others) {
    std::optional<detail::OtherDigestPool> otherPool;
    if (others) otherPool.emplace(std::max(1u, threads));
    threads = threadsForLength(names, threads);
    std::atomic<std::size_t> nextInList{0};
    // The other threads hash once the files opened hold HelpersAfter bytes, unless one of them
    // asked for one thread: a second thread reading beside it would make the disk seek.
    std::atomic<std::int64_t> openedBytes{0};
    HelperStart helpers;
    FileOpenedFn counted;
    const FileCalls calls{done, progress, counted, others, otherPool ? &*otherPool : nullptr, &helpers};
    counted = [&](std::size_t index, std::int64_t size) {
        if (opened) opened(index, size);
        if (openedBytes.fetch_add(size) + size >= HelpersAfter) helpers.Go();
    };
    return onThreads(threads, [&](unsigned t) {
        if (t == 0) {
            // However the list ends here, the helpers that still wait go.
            struct LetGo {
                HelperStart& helpers;
                ~LetGo() { helpers.Never(); }
            } letGo{helpers};
            return hashInListOrder(names, nextInList, calls, stop);
        }
        return helpers.Wait() ? hashInListOrder(names, nextInList, calls, stop) : ListEnd::Finished;
    });
}

}  // namespace Engine
