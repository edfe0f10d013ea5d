// The run's state and its transitions, the worker's loop over its list, and the steps for
// one file on the one-file path.
#include "DigestRun.h"

#include <algorithm>
#include <condition_variable>
#include <new>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Md5Files.h"
#include "OsFile.h"
#include "OtherDigests.h"
#include "ShaDigest.h"
#include "Texts.h"
#include "Helpers.h"
#include "VerifyRun.h"

namespace Run {

namespace {

// Files hashed together (Engine::HashTogether) go into lanes at most this many at a time,
// which bounds what the run holds for files that finished before the earlier ones.
constexpr std::size_t LaneBatch = 4096;

// Counts a worker thread from its first to its last instruction, for a test's hooks.
struct AliveCount {
    explicit AliveCount(WorkerHooks* hooks) : hooks_(hooks) {
        if (hooks_) hooks_->WorkerBegan();
    }
    ~AliveCount() {
        if (hooks_) hooks_->WorkerEnded();
    }
    AliveCount(const AliveCount&) = delete;
    AliveCount& operator=(const AliveCount&) = delete;

private:
    WorkerHooks* hooks_;
};

using ChecksumFile::Reach;
using detail::OtherDigests;

}  // namespace

std::int64_t BarSteps(std::int64_t bytes) { return bytes / ProgressUnit + (bytes % ProgressUnit != 0 ? 1 : 0); }

TDigestRun::~TDigestRun() {
    StopRun();
    if (workerHandle_.joinable()) workerHandle_.join();
}

RunState TDigestRun::CurrentRunState() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return state_;
}

bool TDigestRun::AppendToRun(const std::vector<std::string>& paths) {
    // Under the run's lock: the worker cannot close its list between the look and the append.
    std::lock_guard<std::mutex> guard(stateLock_);
    return state_ == RunState::Running && list_.AppendTo(workerGeneration_, paths);
}

StartResult TDigestRun::StartRun(RunWindow& window, RunOptions options) {
    if (CurrentRunState() != RunState::Idle) return {true, {}};
    // The previous worker made the run Idle as its last step, so it is ending or gone; it is
    // joined outside the lock, which it no longer takes.
    if (workerHandle_.joinable()) workerHandle_.join();
    TFileList::Snapshot list;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (state_ != RunState::Idle) return {true, {}};  // only the window's thread starts runs
        // The worker gets the list as it is now; choosing files later never changes it under it.
        list = list_.Share();
        state_ = RunState::Running;
        workerGeneration_ = list.generation;
        stop_.store(false);
    }
    std::function<void()> hook = hooks_ ? hooks_->OnStart() : std::function<void()>();
    try {
        if (hooks_ && hooks_->TakeThreadStartFailure())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        workerHandle_ = std::jthread([this, &window, list = std::move(list), options, hook = std::move(hook)] {
            AliveCount alive(hooks_);
            // Nothing leaves the thread: what no step expected ends the run with a line in
            // the log, and the window goes on.
            try {
                if (hook) hook();
                DigestWorker(window, list, options);
            } catch (const std::bad_alloc&) {
                workerFailed(window, Texts::OutOfMemoryReason);
            } catch (const std::exception& e) {
                workerFailed(window, e.what());
            } catch (...) {
                workerFailed(window, Texts::OutOfMemoryReason);
            }
        });
    } catch (const std::system_error& e) {
        // No worker: back to Idle (the list closed to names appended), and say why.
        workerClosedList();
        return {false, e.code().message()};
    }
    return {};
}

void TDigestRun::StopRun() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == RunState::Running) state_ = RunState::Stopping;
    stop_.store(true);
}

std::vector<TListEntry> TDigestRun::workerReachedEnd(std::uint64_t generation, std::size_t from) {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (state_ == RunState::Running) {
        std::vector<TListEntry> more = list_.From(generation, from);
        if (!more.empty()) return more;
    }
    becomeIdle();
    return {};
}

void TDigestRun::workerClosedList() noexcept {
    std::lock_guard<std::mutex> guard(stateLock_);
    becomeIdle();
}

void TDigestRun::becomeIdle() {
    state_ = RunState::Idle;
    workerGeneration_ = 0;
    stop_.store(true);
    ended_.notify_all();
}

void TDigestRun::workerFailed(RunWindow& window, std::string_view reason) noexcept {
    try {
        log(window, {Texts::RunEndedLine(reason), ""});
    } catch (...) {  // no memory even for the line: the run still ends
    }
    workerClosedList();
}

void TDigestRun::EndRunAtClose(RunWindow& window) {
    StopRun();
    window.Release();
}

bool TDigestRun::WaitForWorkerEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(stateLock_);
    if (!ended_.wait_for(lock, timeout, [this] { return state_ == RunState::Idle; })) return false;
    lock.unlock();
    if (workerHandle_.joinable()) workerHandle_.join();
    return true;
}

void TDigestRun::log(RunWindow& window, const std::vector<std::string>& lines, const std::string& md5Hex) {
    window.AppendLog(lines);
    logged_.Logged(lines, md5Hex);
}

bool TDigestRun::DigestOneFile(RunWindow& window, const TListEntry& entry, Verdict& verdict, RunOptions options) {
    const Engine::StopRequest never{false};
    return digestOneFile(window, entry, verdict, options, never);
}

bool TDigestRun::digestOneFile(RunWindow& window, const TListEntry& entry, Verdict& verdict, RunOptions options,
                               const Engine::StopRequest& stop) {
    const std::string& path = entry.FileName;
    if (entry.Refused != Reach::LocalFile) {
        // Never opened: on Windows even a look at the name signs in at another machine.
        window.ShowFileName(ShownName(path));
        log(window, {Texts::FileLine(ShownName(path)),
                     Texts::ReadFailedLine(entry.Refused == Reach::OtherMachine ? Texts::OtherMachineReason
                                                                                : Texts::DeviceReason),
                     ""});
        logged_.Add(path, {});
        verdict = Verdict::Unreadable;
        return true;
    }
    bool shown = false;
    const auto opened = [&](std::int64_t size) {
        window.ShowFileName(ShownName(path));
        shown = true;
        window.SetBarMaximum(size);
    };
    // Beside the MD5: SHA-256 when asked for, and the digest a listed file is checked by.
    OtherDigests others(entry, options);
    Engine::TDigest digest;
    Engine::DigestResult result = Engine::DigestOfFile(Helpers::PathFromUtf8(path), stop, &window,
                                                               digest, opened, others.Empty() ? nullptr : &others);
    const std::string hex = Engine::DigestToHex(digest, stop);
    if (stop.load()) return false;
    DigestKinds::HexByKind digests = others.Finish(result);
    digests[DigestKinds::Index(DigestKinds::Kind::Md5)] = hex;
    return logFile(window, entry, std::move(result), std::move(digests), shown, verdict);
}

bool TDigestRun::logFile(RunWindow& window, const TListEntry& entry, Engine::DigestResult result,
                         DigestKinds::HexByKind digests, bool shown, Verdict& verdict) {
    const std::string& path = entry.FileName;
    const bool verifying = !entry.Expected.empty();
    if (result.status != Engine::DigestStatus::Ok) {
        // Missing files, and folders, are skipped without a word; nothing was shown for them.
        // A file a checksum file lists is expected, so its absence is reported.
        const OsFile::ErrorKind kind = result.error.kind;
        if (!verifying && (kind == OsFile::ErrorKind::NotFound || kind == OsFile::ErrorKind::IsDirectory)) return false;
        // A digest is logged only for a file that was read whole.
        if (!shown) window.ShowFileName(ShownName(path));
        log(window, FailureEntry(path, result.error));
        logged_.Add(path, {});
        if (verifying) verdict = Verdict::Unreadable;
        return true;
    }
    // The size logged is what the digest covers (a file that says it is empty may not be).
    const auto digestOf = [&digests](DigestKinds::Kind kind) -> const std::string& {
        return digests[DigestKinds::Index(kind)];
    };
    const std::string& hex = digestOf(DigestKinds::Kind::Md5);
    std::vector<std::string> lines = LogEntry(path, result.bytes, hex);
    for (const DigestKinds::Row& r : DigestKinds::Rows)
        if (r.kind != DigestKinds::Kind::Md5 && !digestOf(r.kind).empty())
            lines.insert(lines.end() - 1, ShaLine(r.kind, digestOf(r.kind)));
    const std::shared_ptr<const ClipboardCandidates> clipboard = clipboard_.Get();
    if (clipboard->Holds(hex) || clipboard->Holds(digestOf(DigestKinds::Kind::Sha256)))
        lines.insert(lines.end() - 1, std::string(Texts::ClipboardMatchLine));
    if (verifying) {
        verdict = digestOf(entry.Algorithm) == entry.Expected ? Verdict::Match : Verdict::Mismatch;
        lines.insert(lines.end() - 1, VerdictLine(verdict, entry.Expected));
    }
    log(window, lines, hex);
    logged_.Add(path, std::move(digests));
    return true;
}

std::optional<std::size_t> TDigestRun::auditNewFiles(RunWindow& window, const TFileList::Snapshot& list) {
    const TFileList::Audit audit = list_.AuditOf(list.generation);
    if (audit.folder.empty() || audit.done) return audit.newFiles;
    const NewFiles found = NewFilesIn(audit.folder, audit.checksumPath, *list.entries, &stop_);
    if (stopped()) return std::nullopt;
    if (!found.problems.empty()) log(window, found.problems);
    for (std::size_t k = 0; k < found.size(); ++k) log(window, NewFileEntry(found[k]));
    list_.AuditDone(list.generation, found.size());
    return found.size();
}

void TDigestRun::DigestWorker(RunWindow& window, const TFileList::Snapshot& list, RunOptions options) {
    if (!stopped()) {
        const std::vector<std::string> header = list_.TakeHeader(list.generation);
        if (!header.empty()) log(window, header);
    }
    // The names appended while the run goes (AppendToRun) are read after the list's.
    std::vector<TListEntry> appended;
    const std::vector<TListEntry>& listed = *list.entries;
    std::size_t count = listed.size();
    const auto entryAt = [&](std::size_t i) -> const TListEntry& {
        return i < listed.size() ? listed[i] : appended[i - listed.size()];
    };
    std::size_t oneAtATimeUntil = 0;  // the entries before it go one at a time
    for (std::size_t i = 0;; ++i) {
        if (i == count) {
            // A verify list takes no names; its totals come before the list is closed.
            if (list.verify && !stopped()) {
                const std::optional<std::size_t> newFiles = auditNewFiles(window, list);
                if (!newFiles) {  // stopped while the folder was read: the next run reads it again
                    workerClosedList();
                    break;
                }
                if (const auto verdicts = list_.Verdicts(list.generation)) log(window, TotalsEntry(*verdicts, *newFiles));
            }
            window.ReachedEnd();
            if (list.verify) {
                workerClosedList();
                break;
            }
            std::vector<TListEntry> more = workerReachedEnd(list.generation, count);
            if (more.empty()) break;  // closed: the run is Idle
            count += more.size();
            appended.insert(appended.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        if (stopped()) {
            workerClosedList();
            break;
        }
        if (i >= oneAtATimeUntil) {
            // The files from here on, up to a batch of them, hashed together where there are
            // enough of them; their other digests are computed beside them.
            LaneFiles batch;
            std::size_t end = i;
            for (; end < count && batch.size() < LaneBatch; ++end) {
                const TListEntry& e = entryAt(end);
                if (e.Done || e.FileName.empty()) continue;
                // A name that is never opened gets its entry on the one-file path.
                if (e.Refused != Reach::LocalFile) break;
                batch.emplace_back(end, &e);
            }
            const LanesEnd how = Engine::HashTogether(batch.size())
                                      ? digestInLanes(window, batch, count, list.generation, options)
                                                           : LanesEnd::NotStarted;
            if (how == LanesEnd::Stopped) {
                workerClosedList();
                break;
            }
            if (how == LanesEnd::Finished) {
                i = end - 1;
                continue;
            }
            oneAtATimeUntil = std::max(end, i + 1);
        }
        const TListEntry& entry = entryAt(i);
        if (entry.Done) continue;
        // A missing file is found out by the open in DigestOneFile: one look-up per file.
        if (entry.FileName.empty()) continue;
        window.ShowPlace(i + 1, list_.LengthFor(list.generation, count));
        Verdict verdict = Verdict::None;
        const bool logged = digestOneFile(window, entry, verdict, options, stop_);
        if (stopped()) {
            workerClosedList();
            break;
        }
        if (logged) list_.MarkDone(list.generation, i);
        if (verdict != Verdict::None) list_.MarkVerdict(list.generation, i, verdict);
    }
}

}  // namespace Run
