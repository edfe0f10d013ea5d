// The digest run (TDigestRun): the chosen files, the run's state, the worker thread and the
// steps for one file. No toolkit here: the window implements RunWindow and carries out the
// updates.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChecksumFile.h"
#include "LoggedDigests.h"
#include "OsFile.h"
#include "Engine.h"

namespace Run {

inline constexpr std::int64_t ProgressUnit = 8192;  // bytes per step of the progress bar

// What a verify run found for a listed file.
enum class Verdict : unsigned char { None, Match, Mismatch, Unreadable };

// One entry of the list (TDedevozRecord is its name from the program's first version).
struct TDedevozRecord {
    std::string FileName;  // the full path as the file dialog returned it
    bool Done = false;     // logged (a digest or a failure), and the run was not stopped at that moment
    std::string Expected;  // verify runs: the digest the checksum file lists (lower-case hex)
    Verdict Result = Verdict::None;
    ChecksumFile::Algorithm Algorithm = ChecksumFile::Algorithm::Md5;  // of Expected
    // A listed name that is not opened, and why (Windows: another machine or a device); it
    // gets a failure entry instead.
    ChecksumFile::Reach Refused = ChecksumFile::Reach::LocalFile;
};

// What a run computes beside the MD5 of every file.
struct RunOptions {
    bool sha256 = false;  // each entry gains its SHA-256 line
};

class TDigestRun;

// The list of chosen files (one per run). The window's thread replaces it; a worker takes
// its own copy when it starts and writes Done back only while the list it copied is still
// the current one.
class TFileList {
public:
    explicit TFileList(TDigestRun& run) : run_(run) {}
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;

    void Replace(const std::vector<std::string>& paths);
    // A verify list: each entry carries its expected digest; header is the entry the first
    // run over this list logs before its files (the checksum file and its bad lines).
    void ReplaceForVerify(std::vector<TDedevozRecord> entries, std::vector<std::string> header);
    std::vector<TDedevozRecord> Entries() const;
    // The list's length now, names appended while a run goes included.
    std::size_t Size() const;
    // The length a worker over that generation shows in the place panel: at least the count
    // it has taken, and the names appended since when it is still the list.
    std::size_t LengthFor(std::uint64_t generation, std::size_t taken) const;

    // The worker shares the list's entries rather than copying them (a verify list may hold
    // millions); it reads names and digests, which never change, and the Done and Result it
    // writes itself through MarkDone and MarkVerdict.
    struct Snapshot {
        std::shared_ptr<const std::vector<TDedevozRecord>> entries;
        std::uint64_t generation;
        bool verify = false;
    };
    // The list as it is now, for the worker StartRun makes: it reads its names from this copy
    // and takes names appended later from TakeMore.
    Snapshot TakeForWorker();
    // Names added at the end while a worker runs over this list, which it reads when it gets
    // there, in order. Returns false, and adds nothing, when no worker will read them (none
    // runs, it runs over another list, it was stopped or is past its last name) or the list
    // is a verify list: the caller starts a run, or waits.
    bool Append(const std::vector<std::string>& paths);
    // The worker of that generation at the end of its names: those appended from index from
    // on, or none (always none with finish). With none, the list is closed to Append and
    // the run's WorkerActive is cleared in the same step, so a name appended is either read
    // by this worker or finds the run idle.
    std::vector<TDedevozRecord> TakeMore(std::uint64_t generation, std::size_t from, bool finish);
    void MarkDone(std::uint64_t generation, std::size_t index);
    void MarkVerdict(std::uint64_t generation, std::size_t index, Verdict verdict);
    // The header of the list of that generation, once; empty after that.
    std::vector<std::string> TakeHeader(std::uint64_t generation);

private:
    TDigestRun& run_;
    mutable std::mutex lock_;
    // Shared with the worker's snapshot; Append copies it first while a worker shares it.
    std::shared_ptr<std::vector<TDedevozRecord>> entries_ = std::make_shared<std::vector<TDedevozRecord>>();
    std::uint64_t generation_ = 0;
    bool verify_ = false;
    std::vector<std::string> header_;
    std::uint64_t openGeneration_ = 0;  // the list a worker still reads names from (0: none)
};

// What the run asks of the window. Every call comes from the worker, in the order the user
// is to see the updates; DigestProgress (from ProgressReceiver) reports the position in the
// current file. A window passes them on to its thread without making the worker wait
// (TUpdateQueue).
class RunWindow : public Engine::ProgressReceiver {
public:
    virtual void ShowFileName(const std::string& path) = 0;
    // The file just opened: the bar's maximum is its size, in bytes as its positions are.
    virtual void SetBarMaximum(std::int64_t size) = 0;
    virtual void AppendLog(const std::vector<std::string>& lines) = 0;
    // The place of the file about to be read in the list (1-based); need not wait.
    virtual void ShowPlace(std::size_t /*number*/, std::size_t /*count*/) {}
    // The worker has come to the end of its list (more names may still arrive): nothing more
    // is on its way for now.
    virtual void ReachedEnd() {}
    // The window closes: from now on every update returns at once and nothing more is shown.
    virtual void Release() {}

protected:
    ~RunWindow() = default;
};

// Idle: no worker. Running: a worker that was not asked to stop. Stopping: a worker that
// was asked to stop and has not ended yet.
enum class RunState { Idle, Running, Stopping };

struct StartResult {
    bool busy = false;  // a worker exists: nothing was started
    std::string error;  // the system's reason when no thread could be started
    bool Started() const { return !busy && error.empty(); }
};

// The digest run: the chosen files, the run's state, its worker and stop request, and the
// record of what its log shows. The program owns one and hands it to its window; only the
// window's thread starts, stops and replaces, the worker reports to the window it was given.
class TDigestRun {
public:
    TDigestRun() = default;
    // Waits for a worker that is still running (a program that cannot wait leaves without
    // destructors).
    ~TDigestRun();
    // Neither copied nor moved: its worker and its list hold its address.
    TDigestRun(TDigestRun&&) = delete;

    // The chosen files, and what verify runs found for them.
    TFileList FileList{*this};
    // Every file the log has an entry for; what "保存校验文件" saves and "复制MD5值" copies.
    TLoggedDigests LoggedDigests;
    // The digests the clipboard holds, set by the window as the clipboard changes: an entry
    // logged while the clipboard holds its MD5 or SHA-256 says so.
    TClipboardDigests ClipboardDigests;
    // The engine's stop request for this run's worker: true when no run is active or a stop
    // was asked for. Read between every two blocks.
    Engine::StopRequest StopFlag{true};

    RunState CurrentRunState() const;
    // True from StartRun until the worker has closed its list (its last step).
    bool WorkerActive() const { return workerActive_.load(); }

    // Starts a worker over FileList unless one exists. A stop or close given at any moment
    // after this call ends the run, also before the worker has run its first line.
    StartResult StartRun(RunWindow& window, RunOptions options = {});
    // Asks the active run to stop before its next 64-byte block; returns at once.
    void StopRun();
    // The window closes during a run: the run stops and the window lets go of the worker at
    // once; the worker ends within one block without touching the window again.
    void EndRunAtClose(RunWindow& window);
    // Waits until the last worker has ended; false if it has not within the time given.
    bool WaitForWorkerEnd(std::chrono::milliseconds timeout);

    // The steps for one file, as the worker takes them (tests call it directly).
    // True when the file got its entry: its digest, or why it could not be read. Either counts
    // as logged for resuming, so the next run starts at the interrupted file. With an expected
    // digest (a verify run) the entry gains the verdict, and a missing file gets a failure
    // entry instead of being passed over. The digest the list gives is computed in the same
    // pass as the MD5, whatever its algorithm. An entry whose MD5 or SHA-256 the clipboard
    // holds (ClipboardDigests) gains Texts::ClipboardMatchLine.
    bool DigestOneFile(RunWindow& window, const TDedevozRecord& entry, Verdict& verdict, RunOptions options = {});

    // Tests: worker threads of this run alive now, and the most that were ever alive at once.
    int WorkersAlive() const { return alive_.load(); }
    int MostWorkersAlive() const { return mostAlive_.load(); }
    // Tests: runs once in each new worker before its first line.
    void SetWorkerStartHook(std::function<void()> hook);
    // Tests: makes the next StartRun fail as if no thread could be made.
    void FailNextThreadStart() { failNextStart_.store(true); }

private:
    friend class TFileList;
    // The worker's thread procedure.
    void DigestWorker(RunWindow& window, const TFileList::Snapshot& list, RunOptions options);
    // The worker met what no step expected (memory ran out): the log says why, the run ends.
    void workerFailed(RunWindow& window, std::uint64_t generation, std::string_view reason) noexcept;
    bool stopped() const { return StopFlag.load(); }
    // The log gains lines, and the record of its entries with them.
    void log(RunWindow& window, const std::vector<std::string>& lines, const std::string& md5Hex = {});
    // The entry of a file whose reading has ended: its digest (hex, with the other digests
    // computed beside it) or why it could not be read; shown tells whether its name is in
    // the file box already. False when it gets none (a missing file outside a verify run).
    bool logFile(RunWindow& window, const TDedevozRecord& entry, Engine::DigestResult result, const std::string& hex,
                 const std::vector<std::pair<ChecksumFile::Algorithm, std::string>>& shas, bool shown, Verdict& verdict);

    // Several files of the list hashed at once (DigestRunLanes.cpp): (index in the list,
    // entry) in list order, with the digests options and their lists ask for beside the MD5.
    // The worker shows and logs them in that order, as it does one file at a time.
    using LaneFiles = std::vector<std::pair<std::size_t, const TDedevozRecord*>>;
    enum class LanesEnd { Finished, Stopped, NotStarted };
    LanesEnd digestInLanes(RunWindow& window, const LaneFiles& files, std::size_t count, std::uint64_t generation,
                           std::vector<Verdict>& verdicts, RunOptions options);

    std::atomic<bool> workerActive_{false};
    // Set by StopRun and EndRunAtClose, cleared by StartRun: a stop asked for since the run
    // began. The worker's first line clears StopFlag as a run starts; this keeps a stop that
    // came before that line from being lost.
    std::atomic<bool> stopAsked_{false};
    // The most recent worker. Only the window's thread starts workers and joins ended ones.
    std::jthread workerHandle_;
    // Lets the closing program wait, with a limit, until the worker has ended.
    std::mutex endLock_;
    std::condition_variable ended_;

    std::atomic<int> alive_{0};
    std::atomic<int> mostAlive_{0};
    std::mutex hookLock_;
    std::function<void()> startHook_;
    std::atomic<bool> failNextStart_{false};
};

// ceil(bytes / ProgressUnit): a position or maximum of the progress bar.
std::int64_t BarSteps(std::int64_t bytes);

// A name as the log and the file box show it: a name with control characters (line breaks,
// tabs, C1 controls, U+2028/U+2029) gets them escaped, \n \r \t, \xHH for other bytes
// below 0x20 and 0x7F, \u0085-style for the others, and its backslashes doubled, so an entry
// keeps its lines and the escaped form reads back unambiguously. Other names stay as they are
// (Windows paths keep their single backslashes).
std::string ShownName(const std::string& path);

// The log lines for a file that was read whole, and for one that could not be read.
std::vector<std::string> LogEntry(const std::string& path, std::int64_t size, const std::string& hex);
// The line of another digest, after the MD5 line: "生成SHA256校验值：" and upper-case hex.
std::string ShaLine(ChecksumFile::Algorithm algorithm, const std::string& hex);
std::vector<std::string> FailureEntry(const std::string& path, const OsFile::Error& error);
// Why a file could not be read, as the user is told: a Chinese text, with the system's own
// text after it where there is one.
std::string FailureReason(const OsFile::Error& error);


}  // namespace Run
