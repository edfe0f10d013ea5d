#include "DigestRun.h"

#include <condition_variable>
#include <filesystem>

#include "OsFile.h"
#include "UnitPubFunctions.h"

namespace UnitMd5Main {

TFileList FileList;
std::atomic<std::int64_t> CurrentFileSize{0};
std::atomic<bool> WorkerActive{false};

namespace {

// The most recent worker. Only the window's thread starts workers and joins ended ones; at
// exit the last one has ended (the program leaves without destructors if it could not).
struct TWorkerHandle : std::thread {
    using std::thread::operator=;
    ~TWorkerHandle() {
        if (joinable()) join();
    }
};
TWorkerHandle WorkerHandle;

std::atomic<int> g_alive{0};
std::atomic<int> g_mostAlive{0};

// Counts a worker thread from its first to its last instruction.
struct AliveCount {
    AliveCount() {
        const int now = g_alive.fetch_add(1) + 1;
        int most = g_mostAlive.load();
        while (now > most && !g_mostAlive.compare_exchange_weak(most, now)) {
        }
    }
    ~AliveCount() { g_alive.fetch_sub(1); }
    AliveCount(const AliveCount&) = delete;
    AliveCount& operator=(const AliveCount&) = delete;
};

// Lets the closing program wait, with a limit, until the worker has ended.
std::mutex g_endLock;
std::condition_variable g_ended;

std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string upperHex(std::string hex) {
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return hex;
}

}  // namespace

void TFileList::Replace(const std::vector<std::string>& paths) {
    std::vector<TDedevozRecord> fresh;
    fresh.reserve(paths.size());
    for (const auto& p : paths) fresh.push_back({p, false});
    std::lock_guard<std::mutex> guard(lock_);
    entries_ = std::move(fresh);
    ++generation_;
}

std::vector<TDedevozRecord> TFileList::Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

TFileList::Snapshot TFileList::Take() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {entries_, generation_};
}

void TFileList::MarkDone(std::uint64_t generation, std::size_t index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation == generation_ && index < entries_.size()) entries_[index].Done = true;
}

std::int64_t BarSteps(std::int64_t bytes) { return bytes / ProgressUnit + (bytes % ProgressUnit != 0 ? 1 : 0); }

std::vector<std::string> LogEntry(const std::string& path, std::int64_t size, const std::string& hex) {
    return {"文件： " + path, "文件大小：" + UnitPubFunctions::SizeToText(size), "生成MD5校验值：" + upperHex(hex),
            ""};
}

std::vector<std::string> FailureEntry(const std::string& path, const std::string& reason) {
    return {"文件： " + path, "读取失败：" + reason, ""};
}

bool StartRun(RunWindow& window) {
    if (WorkerActive.load()) return false;
    WorkerActive.store(true);
    // The previous worker cleared WorkerActive as its last step, so it is ending or gone.
    if (WorkerHandle.joinable()) WorkerHandle.join();
    // The worker gets the list as it is now; choosing files later never changes it under it.
    WorkerHandle = std::thread([&window, list = FileList.Take()] {
        AliveCount alive;
        DigestWorker(window, list);
    });
    return true;
}

int WorkersAlive() { return g_alive.load(); }
int MostWorkersAlive() { return g_mostAlive.load(); }

void StopRun() { md5ForHtml::StopFlag.store(true); }

bool WaitForWorkerEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(g_endLock);
    if (!g_ended.wait_for(lock, timeout, [] { return !WorkerActive.load(); })) return false;
    lock.unlock();
    if (WorkerHandle.joinable()) WorkerHandle.join();
    return true;
}

bool DigestOneFile(RunWindow& window, const std::string& path) {
    window.ShowFileName(path);
    const std::filesystem::path native = nativePath(path);
    std::int64_t size = 0;
    if (OsFile::Error e = UnitPubFunctions::SizeOfFile(native, size)) {
        if (!md5ForHtml::StopFlag.load()) window.AppendLog(FailureEntry(path, e.text));
        return false;
    }
    CurrentFileSize.store(size);
    window.SetBarMaximum(BarSteps(size));
    md5ForHtml::TDigest digest;
    const md5ForHtml::DigestResult result =
        md5ForHtml::DigestOfFile(native, &window, WM_DIGESTPROGRESS, digest);
    const std::string hex = md5ForHtml::DigestToHex(digest);
    if (md5ForHtml::StopFlag.load()) return false;
    // A digest is logged only for a file that was read whole.
    if (result.status != md5ForHtml::DigestStatus::Ok) {
        window.AppendLog(FailureEntry(path, result.error));
        return false;
    }
    window.AppendLog(LogEntry(path, size, hex));
    return true;
}

void DigestWorker(RunWindow& window, const TFileList::Snapshot& list) {
    md5ForHtml::StopFlag.store(false);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (md5ForHtml::StopFlag.load()) break;
        const TDedevozRecord& entry = list.entries[i];
        if (entry.Done) continue;
        const std::string path = entry.FileName;
        if (path.empty() || !OsFile::FileExists(nativePath(path))) continue;
        const bool logged = DigestOneFile(window, path);
        if (logged && !md5ForHtml::StopFlag.load()) FileList.MarkDone(list.generation, i);
    }
    md5ForHtml::StopFlag.store(true);
    {
        std::lock_guard<std::mutex> guard(g_endLock);
        WorkerActive.store(false);
    }
    g_ended.notify_all();
}

}  // namespace UnitMd5Main
