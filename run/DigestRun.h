// The digest run (TDigestRun): the run's state and its transitions, the worker thread and the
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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChecksumFile.h"
#include "ClipboardDigests.h"
#include "DigestKinds.h"
#include "EntryTexts.h"
#include "Engine.h"
#include "FileList.h"
#include "LoggedDigests.h"
#include "OsFile.h"
#include "RunOptions.h"
#include "WorkerHooks.h"

namespace Run {

inline constexpr std::int64_t ProgressUnit = 8192;  // bytes per step of the progress bar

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

// The run's state. Idle: no worker reads names (one that has closed its list may still be
// ending). Running: a worker that was not asked to stop. Stopping: a worker that was asked to
// stop and has not closed its list yet.
enum class RunState { Idle, Running, Stopping };

struct StartResult {
    bool busy = false;  // a worker exists: nothing was started
    std::string error;  // the system's reason when no thread could be started
    bool Started() const { return !busy && error.empty(); }
};

// The digest run: the chosen files, the run's state, its worker and stop request, and the
// record of what its log shows. The program owns one and hands it to its window; only the
// window's thread starts, stops and replaces, the worker reports to the window it was given.
//
// The run's state is one value under one lock, changed only here, by named transitions:
//   Idle --StartRun--> Running --StopRun--> Stopping
//   Running --worker at the end of its names, none appended--> Idle (its list closed)
//   Running or Stopping --worker stopped, finished a verify list, or failed--> Idle
// The worker's list is closed to appended names in the same step as the run goes idle, so a
// name appended is either read by that worker or finds the run idle.
class TDigestRun {
public:
    // hooks: a test's (see WorkerHooks); it outlives the run. The program gives none.
    explicit TDigestRun(WorkerHooks* hooks = nullptr) : hooks_(hooks) {}
    // Waits for a worker that is still running (a program that cannot wait leaves without
    // destructors).
    ~TDigestRun();
    // Neither copied nor moved: its worker holds its address.
    TDigestRun(TDigestRun&&) = delete;

    // The chosen files, and what verify runs found for them.
    const TFileList& FileList() const { return list_; }
    // The window's thread chooses a new list; a worker goes on with the one it started with.
    void ReplaceFileList(std::vector<std::string> paths, std::vector<std::string> header = {}) {
        list_.Replace(std::move(paths), std::move(header));
    }
    void ReplaceFileListForVerify(std::vector<TListEntry> entries, std::vector<std::string> header,
                                  std::string auditFolder = {}, std::string checksumPath = {}) {
        list_.ReplaceForVerify(std::move(entries), std::move(header), std::move(auditFolder), std::move(checksumPath));
    }
    // Names added at the end of the list while a worker runs over it, which it reads when it
    // gets there, in order. Returns false, and adds nothing, when no worker will read them
    // (none runs, it runs over another list, it was asked to stop or is past its last name)
    // or the list is a verify list: the caller starts a run, or waits.
    bool AppendToRun(const std::vector<std::string>& paths);

    // Every file the log has an entry for; what "保存校验文件" saves and "复制MD5值" copies.
    // The worker adds to it as it logs; the window reads it, and clears it with its log.
    TLoggedDigests& LoggedDigests() { return logged_; }
    const TLoggedDigests& LoggedDigests() const { return logged_; }

    // The digests the clipboard holds, set by the window as the clipboard changes: an entry
    // logged while the clipboard holds its MD5 or SHA-256 says so.
    void SetClipboardDigests(ClipboardCandidates candidates) { clipboard_.Set(std::move(candidates)); }
    std::shared_ptr<const ClipboardCandidates> ClipboardDigests() const { return clipboard_.Get(); }

    RunState CurrentRunState() const;
    // True from StartRun until the worker has closed its list (its last step).
    bool WorkerActive() const { return CurrentRunState() != RunState::Idle; }
    // The engine's stop request for this run's worker as it stands: true when no run is
    // active or a stop was asked for.
    bool StopRequested() const { return stop_.load(); }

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

    // The steps for one file as the worker takes them, outside any run and never stopped
    // (tests call it).
    // True when the file got its entry: its digest, or why it could not be read. Either counts
    // as logged for resuming, so the next run starts at the interrupted file. With an expected
    // digest (a verify run) the entry gains the verdict, and a missing file gets a failure
    // entry instead of being passed over. The digest the list gives is computed in the same
    // pass as the MD5, whatever its algorithm. An entry whose MD5 or SHA-256 the clipboard
    // holds (ClipboardDigests) gains Texts::ClipboardMatchLine.
    bool DigestOneFile(RunWindow& window, const TListEntry& entry, Verdict& verdict, RunOptions options = {});

private:
    // The worker's thread procedure.
    void DigestWorker(RunWindow& window, const TFileList::Snapshot& list, RunOptions options);
    // The worker met what no step expected (memory ran out): the log says why, the run ends.
    void workerFailed(RunWindow& window, std::string_view reason) noexcept;
    bool stopped() const { return stop_.load(); }
    bool digestOneFile(RunWindow& window, const TListEntry& entry, Verdict& verdict, RunOptions options,
                       const Engine::StopRequest& stop);
    // The log gains lines, and the record of its entries with them.
    void log(RunWindow& window, const std::vector<std::string>& lines, const std::string& md5Hex = {});
    // At the end of a verify list with an audit: the files under its folder it does not hold,
    // logged once; how many there are, or nothing when the run was stopped meanwhile.
    std::optional<std::size_t> auditNewFiles(RunWindow& window, const TFileList::Snapshot& list);
    // The entry of a file whose reading has ended: its digests (the MD5, with the others
    // computed beside it) or why it could not be read; shown tells whether its name is in
    // the file box already. False when it gets none (a missing file outside a verify run).
    bool logFile(RunWindow& window, const TListEntry& entry, Engine::DigestResult result, DigestKinds::HexByKind digests,
                 bool shown, Verdict& verdict);

    // Transitions the worker makes (StartRun and StopRun are the window's).
    // The worker is at the end of its names (index from on is past them): the names appended
    // since, or none, and then its list is closed and the run is Idle, in one step. A run
    // asked to stop takes none.
    std::vector<TListEntry> workerReachedEnd(std::uint64_t generation, std::size_t from);
    // The worker closes its list and takes no more names (it stopped, finished a verify
    // list, or failed): Idle.
    void workerClosedList() noexcept;
    // Idle, under stateLock_: the stop request stands and WaitForWorkerEnd wakes.
    void becomeIdle();

    // Several files of the list hashed at once (DigestRunLanes.cpp): (index in the list,
    // entry) in list order, with the digests options and their lists ask for beside the MD5.
    // The worker shows and logs them in that order, as it does one file at a time.
    using LaneFiles = std::vector<std::pair<std::size_t, const TListEntry*>>;
    enum class LanesEnd { Finished, Stopped, NotStarted };
    LanesEnd digestInLanes(RunWindow& window, const LaneFiles& files, std::size_t count, std::uint64_t generation,
                           RunOptions options);

    TFileList list_;
    TLoggedDigests logged_;
    TClipboardDigests clipboard_;
    WorkerHooks* const hooks_;

    // The run's state: one value, written only by the transitions above, under stateLock_.
    mutable std::mutex stateLock_;
    RunState state_ = RunState::Idle;
    std::uint64_t workerGeneration_ = 0;  // the list the worker reads names from (not Idle)
    std::condition_variable ended_;       // the run became Idle
    // The engine's stop request, read between every two blocks: the state as the engine sees
    // it, true unless Running. Written only with state_.
    Engine::StopRequest stop_{true};
    // The most recent worker. Only the window's thread starts workers and joins ended ones.
    std::jthread workerHandle_;
};

// ceil(bytes / ProgressUnit): a position or maximum of the progress bar.
std::int64_t BarSteps(std::int64_t bytes);


}  // namespace Run
