// Several files of a run hashed at once: in the lanes of the vector unit, on every core
// (DigestOfFilesInOrder), while the worker shows and logs them in list order exactly as it
// does one file at a time. The hashing threads only note what happened to each file; the
// worker makes every call to the window. Files that finished before an earlier one are held
// until that one is logged; after a stop they are hashed again by the next run.
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "DigestRun.h"
#include "Md5Files.h"
#include "Helpers.h"
#include "OtherDigests.h"

namespace Run {

namespace {

// What the hashing threads told about one file.
struct LaneFile {
    bool opened = false;
    bool finished = false;
    std::int64_t size = 0;       // as the open gave it
    std::int64_t position = -1;  // the newest position reported (-1: none yet)
    Engine::DigestResult result;
    Engine::TDigest digest{};
};

// Between the hashing threads and the worker, under lock.
struct LaneBoard {
    std::mutex lock;
    std::condition_variable news;    // the worker's: the file it shows moved on, or the hashing ended
    std::condition_variable passed;  // the hashing threads': the worker passed a position on
    std::vector<LaneFile> files;
    std::size_t shown = 0;            // the file the worker shows: the earliest not logged
    std::int64_t passedOn = -1;       // the newest position of that file the window was given
    std::size_t firstUnfinished = 0;  // every file before it is finished
    bool ended = false;               // the hashing threads are gone
    bool leaving = false;             // the worker shows nothing more
};

// A position with more whole blocks of the file after it (not the one at its end).
bool midway(const LaneFile& file, std::int64_t position) { return position < file.size - file.size % 64; }

}  // namespace

TDigestRun::LanesEnd TDigestRun::digestInLanes(RunWindow& window, const LaneFiles& files, std::size_t count,
                                               std::uint64_t generation, RunOptions options) {
    const std::size_t n = files.size();
    LaneBoard board;
    board.files.resize(n);
    std::vector<std::filesystem::path> names;
    names.reserve(n);
    for (const auto& f : files) names.push_back(Helpers::PathFromUtf8(f.second->FileName));

    const Engine::FileOpenedFn opened = [&](std::size_t k, std::int64_t size) {
        std::lock_guard<std::mutex> guard(board.lock);
        board.files[k].opened = true;
        board.files[k].size = size;
        if (k == board.shown) board.news.notify_one();
    };
    const Engine::FileProgressFn progress = [&](std::size_t k, std::int64_t position) {
        std::unique_lock<std::mutex> guard(board.lock);
        LaneFile& file = board.files[k];
        file.position = position;
        if (k == board.shown) board.news.notify_one();
        // A position inside the earliest unfinished file reaches the window before its hashing
        // goes on, as on the one-file path: what a window does with a position (a test shortens
        // the file there) happens before the next bytes are read. Only there, where the worker
        // gets to the file without waiting for any hashing, and at most every 5 MiB.
        if (k == board.firstUnfinished && midway(file, position))
            board.passed.wait(guard, [&] { return board.leaving || (board.shown == k && board.passedOn >= position); });
    };
    const Engine::FileDoneFn done = [&](std::size_t k, const Engine::DigestResult& result,
                                            const Engine::TDigest& digest) {
        std::lock_guard<std::mutex> guard(board.lock);
        LaneFile& file = board.files[k];
        file.result = result;
        file.digest = digest;
        file.finished = true;
        while (board.firstUnfinished < n && board.files[board.firstUnfinished].finished) ++board.firstUnfinished;
        if (k == board.shown) board.news.notify_one();
    };

    // The other digests of file k, made by the hashing thread that opens it and fed on every
    // core; the worker finishes them once the file is done.
    std::vector<std::unique_ptr<detail::OtherDigests>> others(n);
    Engine::OtherDigestsFn othersOf;
    if (detail::OtherDigests::AnyWanted(files, options))
        othersOf = [&](std::size_t k) -> Engine::ByteSink* {
            auto wanted = std::make_unique<detail::OtherDigests>(*files[k].second, options);
            if (wanted->Empty()) return nullptr;
            std::lock_guard<std::mutex> guard(board.lock);
            others[k] = std::move(wanted);
            return others[k].get();
        };

    // The engine hashes on the thread that calls it (its first hashing thread) and on more it
    // starts itself, and returns when the files are done. The worker cannot be that thread: it
    // makes every call to the window, in list order, while the files are being hashed. So the
    // call gets a thread of its own, which hashes as the engine's first thread.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::thread firstHashingThread;
    try {
        firstHashingThread = std::thread([&] {
            Engine::DigestOfFilesInOrder(names, threads, stop_, done, progress, opened, othersOf);
            std::lock_guard<std::mutex> guard(board.lock);
            board.ended = true;
            board.news.notify_one();
        });
    } catch (const std::system_error&) {
        return LanesEnd::NotStarted;  // the files go one at a time
    }

    // The files in list order: each shown as soon as there is news of it, logged once it is
    // finished.
    bool finished = true;
    std::unique_lock<std::mutex> guard(board.lock);
    for (std::size_t e = 0; e < n && finished; ++e) {
        const auto& [index, entry] = files[e];
        board.shown = e;
        board.passedOn = -1;
        bool placeShown = false, nameShown = false;
        std::int64_t position = -1;
        LaneFile now;
        for (;;) {
            board.news.wait(guard, [&] {
                const LaneFile& f = board.files[e];
                return board.ended || f.finished || (f.opened && !nameShown) || f.position != position || stopped();
            });
            if (stopped() || (board.ended && !board.files[e].finished)) {
                finished = false;
                break;
            }
            now = board.files[e];
            guard.unlock();
            if (!placeShown) window.ShowPlace(index + 1, list_.LengthFor(generation, count));
            placeShown = true;
            if (now.opened && !nameShown) {
                window.ShowFileName(ShownName(entry->FileName));
                window.SetBarMaximum(now.size);
                nameShown = true;
            }
            if (now.position != position) {
                position = now.position;
                window.DigestProgress(Engine::Progress{position, now.size});
            }
            guard.lock();
            board.passedOn = position;
            board.passed.notify_all();
            if (now.finished) break;
        }
        if (!finished) break;
        guard.unlock();
        const std::string hex = Engine::DigestToHex(now.digest, stop_);
        if (stopped() || now.result.status == Engine::DigestStatus::Stopped) {
            finished = false;
        } else {
            // The hashing thread made them before the file was done, under the board's lock.
            guard.lock();
            std::unique_ptr<detail::OtherDigests> beside = std::move(others[e]);
            guard.unlock();
            DigestKinds::HexByKind digests;
            if (beside) digests = beside->Finish(now.result);
            digests[DigestKinds::Index(DigestKinds::Kind::Md5)] = hex;
            Verdict verdict = Verdict::None;
            const bool logged = logFile(window, *entry, now.result, std::move(digests), nameShown, verdict);
            // A stop that came while the entry was logged: it is logged again next run.
            if (stopped()) {
                finished = false;
            } else {
                if (logged) list_.MarkDone(generation, index);
                if (verdict != Verdict::None) list_.MarkVerdict(generation, index, verdict);
            }
        }
        guard.lock();
    }
    board.leaving = true;
    board.passed.notify_all();
    guard.unlock();
    firstHashingThread.join();
    return finished ? LanesEnd::Finished : LanesEnd::Stopped;
}

}  // namespace Run
