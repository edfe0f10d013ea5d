#include "DigestRun.h"

#include <algorithm>
#include <condition_variable>
#include <new>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ClipboardDigests.h"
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

// Counts a worker thread from its first to its last instruction.
struct AliveCount {
    AliveCount(std::atomic<int>& alive, std::atomic<int>& mostAlive) : alive_(alive) {
        const int now = alive.fetch_add(1) + 1;
        int most = mostAlive.load();
        while (now > most && !mostAlive.compare_exchange_weak(most, now)) {
        }
    }
    ~AliveCount() { alive_.fetch_sub(1); }
    AliveCount(const AliveCount&) = delete;
    AliveCount& operator=(const AliveCount&) = delete;

private:
    std::atomic<int>& alive_;
};


using ChecksumFile::Algorithm;
using ChecksumFile::Reach;
using detail::OtherDigests;

}  // namespace

void TFileList::Replace(const std::vector<std::string>& paths) {
    std::vector<TDedevozRecord> fresh;
    fresh.reserve(paths.size());
    for (const auto& p : paths) fresh.push_back({p, false, {}, Verdict::None, ChecksumFile::Algorithm::Md5});
    auto shared = std::make_shared<std::vector<TDedevozRecord>>(std::move(fresh));
    std::lock_guard<std::mutex> guard(lock_);
    entries_ = std::move(shared);
    ++generation_;
    verify_ = false;
    header_.clear();
}

void TFileList::ReplaceForVerify(std::vector<TDedevozRecord> entries, std::vector<std::string> header) {
    auto shared = std::make_shared<std::vector<TDedevozRecord>>(std::move(entries));
    std::shared_ptr<std::vector<TDedevozRecord>> old;  // a list of millions is freed after the lock, not under it
    std::lock_guard<std::mutex> guard(lock_);
    old = std::exchange(entries_, std::move(shared));
    ++generation_;
    verify_ = true;
    header_ = std::move(header);
}

void TFileList::MarkVerdict(std::uint64_t generation, std::size_t index, Verdict verdict) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation == generation_ && index < entries_->size()) (*entries_)[index].Result = verdict;
}

std::vector<std::string> TFileList::TakeHeader(std::uint64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) return {};
    return std::exchange(header_, {});
}

std::vector<TDedevozRecord> TFileList::Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return *entries_;
}

std::size_t TFileList::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_->size();
}

std::size_t TFileList::LengthFor(std::uint64_t generation, std::size_t taken) const {
    std::lock_guard<std::mutex> guard(lock_);
    return generation == generation_ ? std::max(taken, entries_->size()) : taken;
}

TFileList::Snapshot TFileList::TakeForWorker() {
    std::lock_guard<std::mutex> guard(lock_);
    openGeneration_ = generation_;
    return {entries_, generation_, verify_};
}

bool TFileList::Append(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> guard(lock_);
    if (openGeneration_ != generation_ || verify_ || run_.stopAsked_.load()) return false;
    // The worker reads its snapshot unlocked: names join a list of the window's own.
    if (entries_.use_count() > 1) entries_ = std::make_shared<std::vector<TDedevozRecord>>(*entries_);
    for (const auto& p : paths) entries_->push_back({p, false, {}, Verdict::None});
    return true;
}

std::vector<TDedevozRecord> TFileList::TakeMore(std::uint64_t generation, std::size_t from, bool finish) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!finish && generation == generation_ && openGeneration_ == generation && from < entries_->size())
        return {entries_->begin() + static_cast<std::ptrdiff_t>(from), entries_->end()};
    if (openGeneration_ == generation) openGeneration_ = 0;
    // Still under the list's lock: an Append that comes after this finds the run idle.
    run_.StopFlag.store(true);
    {
        std::lock_guard<std::mutex> ended(run_.endLock_);
        run_.workerActive_.store(false);
    }
    return {};
}

void TFileList::MarkDone(std::uint64_t generation, std::size_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation == generation_ && index < entries_->size()) (*entries_)[index].Done = true;
}

std::int64_t BarSteps(std::int64_t bytes) { return bytes / ProgressUnit + (bytes % ProgressUnit != 0 ? 1 : 0); }

namespace {

// The length of the control character at text[i] in UTF-8 (0: none there).
std::size_t controlAt(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned b = byte(i);
    if (b < 0x20 || b == 0x7F) return 1;
    if (b == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;                    // C1
    if (b == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) return 3;  // U+2028/9
    return 0;
}

}  // namespace

std::string ShownName(const std::string& path) {
    bool any = false;
    for (std::size_t i = 0; i < path.size() && !any; ++i) any = controlAt(path, i) != 0;
    if (!any) return path;
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + 8);
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t n = controlAt(path, i);
        const unsigned char b = static_cast<unsigned char>(path[i]);
        if (n == 0) {
            if (b == '\\') out += '\\';
            out += path[i++];
            continue;
        }
        if (n == 1) {
            switch (b) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
        } else {
            // The code point of a two- or three-byte sequence, as \uXXXX.
            unsigned cp = n == 2 ? ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(path[i + 1]) & 0x3Fu)
                                 : ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(path[i + 1]) & 0x3Fu) << 6) |
                                       (static_cast<unsigned char>(path[i + 2]) & 0x3Fu);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
        }
        i += n;
    }
    return out;
}

std::vector<std::string> LogEntry(const std::string& path, std::int64_t size, const std::string& hex) {
    return {Texts::FileLine(ShownName(path)), Texts::SizeLine(Helpers::SizeToText(size)),
            Texts::DigestLine(ChecksumFile::AlgorithmName(Algorithm::Md5), hex), ""};
}

std::string ShaLine(ChecksumFile::Algorithm algorithm, const std::string& hex) {
    return Texts::DigestLine(ChecksumFile::AlgorithmName(algorithm), hex);
}

std::string FailureReason(const OsFile::Error& error) {
    return Texts::ReadFailureReason(error);
}

std::vector<std::string> FailureEntry(const std::string& path, const OsFile::Error& error) {
    return {Texts::FileLine(ShownName(path)), Texts::ReadFailedLine(FailureReason(error)), ""};
}

TDigestRun::~TDigestRun() {
    StopRun();
    if (workerHandle_.joinable()) workerHandle_.join();
}

RunState TDigestRun::CurrentRunState() const {
    if (!workerActive_.load()) return RunState::Idle;
    return stopAsked_.load() ? RunState::Stopping : RunState::Running;
}

void TDigestRun::SetWorkerStartHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(hookLock_);
    startHook_ = std::move(hook);
}

StartResult TDigestRun::StartRun(RunWindow& window, RunOptions options) {
    if (workerActive_.load()) return {true, {}};
    workerActive_.store(true);
    stopAsked_.store(false);
    // The previous worker cleared WorkerActive as its last step, so it is ending or gone.
    if (workerHandle_.joinable()) workerHandle_.join();
    // The worker gets the list as it is now; choosing files later never changes it under it.
    TFileList::Snapshot list = FileList.TakeForWorker();
    const std::uint64_t generation = list.generation;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock_);
        hook = startHook_;
    }
    try {
        if (failNextStart_.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        workerHandle_ = std::jthread([this, &window, list = std::move(list), options, hook = std::move(hook)] {
            AliveCount alive(alive_, mostAlive_);
            // Nothing leaves the thread: what no step expected ends the run with a line in
            // the log, and the window goes on.
            try {
                if (hook) hook();
                DigestWorker(window, list, options);
            } catch (const std::bad_alloc&) {
                workerFailed(window, list.generation, Texts::OutOfMemoryReason);
            } catch (const std::exception& e) {
                workerFailed(window, list.generation, e.what());
            } catch (...) {
                workerFailed(window, list.generation, Texts::OutOfMemoryReason);
            }
        });
    } catch (const std::system_error& e) {
        // No worker: back to Idle (the list closed to names appended), and say why.
        FileList.TakeMore(generation, 0, true);
        return {false, e.code().message()};
    }
    return {};
}

void TDigestRun::workerFailed(RunWindow& window, std::uint64_t generation, std::string_view reason) noexcept {
    try {
        log(window, {Texts::RunEndedLine(reason), ""});
    } catch (...) {  // no memory even for the line: the run still ends
    }
    try {
        FileList.TakeMore(generation, 0, true);
    } catch (...) {
        StopFlag.store(true);
        std::lock_guard<std::mutex> ended(endLock_);
        workerActive_.store(false);
    }
    ended_.notify_all();
}

void TDigestRun::StopRun() {
    stopAsked_.store(true);
    StopFlag.store(true);
}

void TDigestRun::EndRunAtClose(RunWindow& window) {
    StopRun();
    window.Release();
}

bool TDigestRun::WaitForWorkerEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(endLock_);
    if (!ended_.wait_for(lock, timeout, [this] { return !workerActive_.load(); })) return false;
    lock.unlock();
    if (workerHandle_.joinable()) workerHandle_.join();
    return true;
}

void TDigestRun::log(RunWindow& window, const std::vector<std::string>& lines, const std::string& md5Hex) {
    window.AppendLog(lines);
    LoggedDigests.Logged(lines, md5Hex);
}

bool TDigestRun::DigestOneFile(RunWindow& window, const TDedevozRecord& entry, Verdict& verdict, RunOptions options) {
    const std::string& path = entry.FileName;
    if (entry.Refused != Reach::LocalFile) {
        // Never opened: on Windows even a look at the name signs in at another machine.
        window.ShowFileName(ShownName(path));
        log(window, {Texts::FileLine(ShownName(path)),
                     Texts::ReadFailedLine(entry.Refused == Reach::OtherMachine ? Texts::OtherMachineReason
                                                                                : Texts::DeviceReason),
                     ""});
        LoggedDigests.Add(path, {});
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
    Engine::DigestResult result = Engine::DigestOfFile(Helpers::PathFromUtf8(path), StopFlag, &window,
                                                               digest, opened, others.Empty() ? nullptr : &others);
    const std::string hex = Engine::DigestToHex(digest, StopFlag);
    if (stopped()) return false;
    const std::vector<std::pair<Algorithm, std::string>> shas = others.Finish(result);
    return logFile(window, entry, std::move(result), hex, shas, shown, verdict);
}

bool TDigestRun::logFile(RunWindow& window, const TDedevozRecord& entry, Engine::DigestResult result,
                         const std::string& hex, const std::vector<std::pair<Algorithm, std::string>>& shas, bool shown,
                         Verdict& verdict) {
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
        LoggedDigests.Add(path, {});
        if (verifying) verdict = Verdict::Unreadable;
        return true;
    }
    // The size logged is what the digest covers (a file that says it is empty may not be).
    std::vector<std::string> lines = LogEntry(path, result.bytes, hex);
    std::string sha256, sha1, sha512;
    std::string listed = hex;  // the digest of the list's algorithm
    for (const auto& [algorithm, shaHex] : shas) {
        lines.insert(lines.end() - 1, ShaLine(algorithm, shaHex));
        if (algorithm == Algorithm::Sha256) sha256 = shaHex;
        if (algorithm == Algorithm::Sha1) sha1 = shaHex;
        if (algorithm == Algorithm::Sha512) sha512 = shaHex;
        if (algorithm == entry.Algorithm) listed = shaHex;
    }
    const std::shared_ptr<const ClipboardCandidates> clipboard = ClipboardDigests.Get();
    if (clipboard->Holds(hex) || clipboard->Holds(sha256)) lines.insert(lines.end() - 1, std::string(Texts::ClipboardMatchLine));
    if (verifying) {
        verdict = listed == entry.Expected ? Verdict::Match : Verdict::Mismatch;
        lines.insert(lines.end() - 1, VerdictLine(verdict, entry.Expected));
    }
    log(window, lines, hex);
    LoggedDigests.Add(path, hex, sha256, sha1, sha512);
    return true;
}

void TDigestRun::DigestWorker(RunWindow& window, const TFileList::Snapshot& list, RunOptions options) {
    StopFlag.store(false);
    // A stop asked for between StartRun and the line above must not be lost.
    if (stopAsked_.load()) StopFlag.store(true);
    if (list.verify && !stopped()) {
        const std::vector<std::string> header = FileList.TakeHeader(list.generation);
        if (!header.empty()) log(window, header);
    }
    // What verify runs found so far, this run's and earlier runs' over the same list.
    std::vector<Verdict> verdicts;
    if (list.verify)
        for (const TDedevozRecord& e : *list.entries) verdicts.push_back(e.Result);
    // The names appended while the run goes (TFileList::Append) are read after the list's.
    std::vector<TDedevozRecord> appended;
    const std::vector<TDedevozRecord>& listed = *list.entries;
    std::size_t count = listed.size();
    const auto entryAt = [&](std::size_t i) -> const TDedevozRecord& {
        return i < listed.size() ? listed[i] : appended[i - listed.size()];
    };
    std::size_t oneAtATimeUntil = 0;  // the entries before it go one at a time
    for (std::size_t i = 0;; ++i) {
        if (i == count) {
            // A verify list takes no names; its totals come before the list is closed.
            if (list.verify && !stopped()) log(window, TotalsEntry(verdicts));
            window.ReachedEnd();
            std::vector<TDedevozRecord> more = FileList.TakeMore(list.generation, count, stopped() || list.verify);
            if (more.empty()) break;  // closed: StopFlag set and WorkerActive cleared
            count += more.size();
            appended.insert(appended.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        if (stopped()) {
            FileList.TakeMore(list.generation, count, true);
            break;
        }
        if (i >= oneAtATimeUntil) {
            // The files from here on, up to a batch of them, hashed together where there are
            // enough of them; their other digests are computed beside them.
            LaneFiles batch;
            std::size_t end = i;
            for (; end < count && batch.size() < LaneBatch; ++end) {
                const TDedevozRecord& e = entryAt(end);
                if (e.Done || e.FileName.empty()) continue;
                // A name that is never opened gets its entry on the one-file path.
                if (e.Refused != Reach::LocalFile) break;
                batch.emplace_back(end, &e);
            }
            const LanesEnd how = Engine::HashTogether(batch.size())
                                      ? digestInLanes(window, batch, count, list.generation, verdicts, options)
                                                           : LanesEnd::NotStarted;
            if (how == LanesEnd::Stopped) {
                FileList.TakeMore(list.generation, count, true);
                break;
            }
            if (how == LanesEnd::Finished) {
                i = end - 1;
                continue;
            }
            oneAtATimeUntil = std::max(end, i + 1);
        }
        const TDedevozRecord& entry = entryAt(i);
        if (entry.Done) continue;
        // A missing file is found out by the open in DigestOneFile: one look-up per file.
        if (entry.FileName.empty()) continue;
        window.ShowPlace(i + 1, FileList.LengthFor(list.generation, count));
        Verdict verdict = Verdict::None;
        const bool logged = DigestOneFile(window, entry, verdict, options);
        if (stopped()) {
            FileList.TakeMore(list.generation, count, true);
            break;
        }
        if (logged) FileList.MarkDone(list.generation, i);
        if (verdict != Verdict::None) {
            verdicts[i] = verdict;
            FileList.MarkVerdict(list.generation, i, verdict);
        }
    }
    ended_.notify_all();
}

}  // namespace Run
