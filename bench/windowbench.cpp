// Drives the main window headless and reports what a run costs, paired round by round with
// md5sum and md5digest over the same files (cached):
//   windowbench [--rounds N] [--md5digest PATH] [--busy] [--uncached] [--sha256] [SET...]
// A SET is a folder (every file in it and its sub-folders, by name) or one file. Without sets it makes its own in
// a scratch folder: 10,000 and 100,000 files of 1 KiB and one 1 GiB file. For each set it
// prints the medians of md5sum, md5digest and the window (from the click until the log
// shows the last entry, until no update is left to show, and until the worker ended), their ratios, and the longest stall of
// the window's event loop during the runs, with the CPU time (user + system) of each beside
// the wall time: on a shared machine the wall times are shares of it. --busy runs every round a second time with a busy
// process on the machine and reports how much each program slows down. --uncached (root) drops
// the page cache before each run of each program instead of reading the set into it first.
// --sha256 turns SHA-256 on in the window (and in the run without one), runs md5digest --sha256,
// and sha256sum in md5sum's place.
//   windowbench --stop            how long Stop takes to end a run over 10,000 small files
//   windowbench --rss SET         the window's resident size idle and at its peak over SET
//   windowbench --choose DIR      choosing every file of DIR in the file dialog: the time and
//                                 the longest stall, and the resident size for those names
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MainWindow.h"

using namespace Run;
using namespace QtMain;
namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Resident size of this process now, and its peak, in MiB.
double statusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

// Records the longest gap between turns of the event loop, with a timer at 1 ms.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void Start() {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double WorstMs() const { return static_cast<double>(worst_) / 1e6; }
    std::function<void()> onTick;

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
        if (onTick) onTick();
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

// CPU time (user + system) in seconds: of this process, and of its ended children.
double processCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
double childrenCpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    const auto sec = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// SHA-256 beside the MD5 everywhere (--sha256): the window's setting, md5digest --sha256, and
// sha256sum for md5sum.
bool withSha256 = false;
const char* reference() { return withSha256 ? "sha256sum" : "md5sum"; }

struct WindowRun {
    double cpu = 0;        // CPU seconds of the whole program (window and run) for the run
    double shown = 0;      // seconds from the click until the log showed its last entry
    double idle = 0;       // seconds from the click until no update was left to show
    double workerEnd = 0;  // seconds from the click until the worker ended
    double stallMs = 0;    // the event loop's longest stall, the click included
};

// One run through a fresh window, driven by its event loop: the click is an event too.
WindowRun runThroughWindow(const QStringList& files) {
    TDigestRun digestRun;
    TFormMain form(digestRun);
    form.show();
    QCoreApplication::processEvents();
    form.SetFileChooser([&files] { return std::optional<QStringList>(files); });
    // The setting is the user's: turned back once the run is over.
    QAction* sha256 = form.findChild<QAction*>("Sha256Item");
    const bool turnSha256 = sha256 != nullptr && sha256->isChecked() != withSha256;
    if (turnSha256) sha256->trigger();
    WindowRun run;
    StallProbe probe;
    QEventLoop loop;
    QElapsedTimer t;
    bool clicked = false;
    // The log's last change, seen within a tick (1 ms) of it: the queue says it has nothing
    // left only at the frame after its last batch, later than the user sees the last entry.
    const QPlainTextEdit* log = form.findChild<QPlainTextEdit*>();
    int logLength = log->document()->characterCount();
    double logChanged = 0;
    probe.onTick = [&] {
        if (!clicked) return;
        const double now = static_cast<double>(t.nsecsElapsed()) / 1e9;
        if (const int length = log->document()->characterCount(); length != logLength) {
            logLength = length;
            logChanged = now;
        }
        if (digestRun.WorkerActive()) return;
        if (run.workerEnd == 0) run.workerEnd = now;
        if (!form.UpdatesShown()) return;
        run.shown = logChanged;
        run.idle = now;
        loop.quit();
    };
    double cpuAtClick = 0;
    QTimer::singleShot(0, &form, [&] {
        cpuAtClick = processCpu();
        t.start();
        form.findChild<QPushButton*>("Button1")->click();
        clicked = true;
    });
    probe.Start();
    loop.exec();
    probe.Stop();
    run.cpu = processCpu() - cpuAtClick;
    run.stallMs = probe.WorstMs();
    if (turnSha256) sha256->trigger();
    return run;
}

// Wall seconds of the command; its CPU seconds (with xargs' and the shell's) in cpu.
double runCommand(const std::string& command, double* cpu = nullptr) {
    const double cpuBefore = childrenCpu();
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu != nullptr) *cpu = childrenCpu() - cpuBefore;
    return wall;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

void writeRandom(const fs::path& p, std::size_t size, std::uint64_t seed) {
    std::vector<char> data(size);
    std::mt19937_64 rng(seed);
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

std::vector<fs::path> smallFiles(const fs::path& dir, int count) {
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int k = 0; k < count; ++k) {
        files.push_back(dir / ("f" + std::to_string(k)));
        if (!fs::exists(files.back())) writeRandom(files.back(), 1024, static_cast<std::uint64_t>(k));
    }
    return files;
}

std::vector<fs::path> filesOf(const fs::path& set) {
    std::vector<fs::path> files;
    if (fs::is_directory(set)) {
        for (const auto& e : fs::recursive_directory_iterator(set))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(set);
    }
    return files;
}

// A process that keeps one core busy until it is ended.
class BusyProcess {
public:
    BusyProcess() {
        pid_ = ::fork();
        if (pid_ == 0) {
            // On the last core, as another program would be.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) - 1, &one);
            ::sched_setaffinity(0, sizeof one, &one);
            volatile std::uint64_t x = 0;
            for (;;) x = x + 1;
        }
    }
    ~BusyProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;

private:
    pid_t pid_;
};

// The run with a window that does nothing: what the run costs without the toolkit.
class NullWindow final : public RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const std::vector<std::string>&) override {}
    void DigestProgress(const Engine::Progress&) override {}
};

double runWithoutWindow(const std::vector<fs::path>& files, double& cpu) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.string());
    TDigestRun digestRun;
    digestRun.ReplaceFileList(names);
    NullWindow null;
    const double cpuBefore = processCpu();
    const auto start = std::chrono::steady_clock::now();
    RunOptions options;
    options.sha256 = withSha256;
    digestRun.StartRun(null, options);
    digestRun.WaitForWorkerEnd(std::chrono::minutes(10));
    cpu = processCpu() - cpuBefore;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether every run starts with nothing of the set in the page cache.
bool uncached = false;

// Writes what is dirty, then drops the page cache (needs root).
void dropCache() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    if (!drop) {
        std::fprintf(stderr, "windowbench: --uncached needs root (/proc/sys/vm/drop_caches)\n");
        std::exit(2);
    }
}

struct Samples {
    std::vector<double> md5sum, md5digest, shown, idle, workerEnd, stall, noWindow;
    std::vector<double> md5sumCpu, md5digestCpu, windowCpu, noWindowCpu;  // user + system
};

Samples measure(const std::vector<fs::path>& files, const std::string& md5digest, const fs::path& listFile, int rounds) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& f : files) names << QString::fromStdString(f.string());
    const std::string tail = " > /dev/null";
    const std::string sumCommand = "xargs -0 -a " + quoted(listFile.string()) + " " + reference() + tail;
    const std::string digestCommand = "xargs -0 -a " + quoted(listFile.string()) + " " + quoted(md5digest) +
                                      (withSha256 ? " --sha256" : "") + tail;
    Samples s;
    double cpu = 0;
    for (int r = 0; r < rounds; ++r) {
        // The order turns every round, so that neither side always runs first.
        for (int k = 0; k < 4; ++k) {
            if (uncached) dropCache();
            switch ((k + r) % 4) {
            case 3:
                s.noWindow.push_back(runWithoutWindow(files, cpu));
                s.noWindowCpu.push_back(cpu);
                break;
            case 0:
                s.md5sum.push_back(runCommand(sumCommand, &cpu));
                s.md5sumCpu.push_back(cpu);
                break;
            case 1:
                s.md5digest.push_back(runCommand(digestCommand, &cpu));
                s.md5digestCpu.push_back(cpu);
                break;
            case 2: {
                const WindowRun w = runThroughWindow(names);
                s.windowCpu.push_back(w.cpu);
                s.shown.push_back(w.shown);
                s.idle.push_back(w.idle);
                s.workerEnd.push_back(w.workerEnd);
                s.stall.push_back(w.stallMs);
                break;
            }
            }
        }
    }
    return s;
}

void report(const std::string& title, const Samples& s) {
    const double sum = median(s.md5sum), digest = median(s.md5digest), shown = median(s.shown);
    const char* ref = reference();
    const char* digestName = withSha256 ? "md5digest --sha256" : "md5digest";
    std::printf("%s%s (medians of %zu rounds)\n", title.c_str(), withSha256 ? ", SHA-256 on" : "", s.md5sum.size());
    std::printf("  %s %.3f s, %s %.3f s (%.2fx %s)\n", ref, sum, digestName, digest, digest / sum, ref);
    std::printf("  window %.3f s to the last entry shown (%.2fx %s, %.3fx %s), worker ended at %.3f s, "
                "no update left at %.3f s (%.3fx %s)\n",
                shown, shown / sum, ref, shown / digest, digestName, median(s.workerEnd), median(s.idle),
                median(s.idle) / digest, digestName);
    std::printf("  the run without a window %.3f s\n", median(s.noWindow));
    const double sumCpu = median(s.md5sumCpu), digestCpu = median(s.md5digestCpu), windowCpu = median(s.windowCpu);
    std::printf("  CPU (user + system): %s %.3f s, %s %.3f s (%.2fx), window %.3f s (%.2fx %s, %.3fx "
                "%s), the run without a window %.3f s\n",
                ref, sumCpu, digestName, digestCpu, digestCpu / sumCpu, windowCpu, windowCpu / sumCpu, ref,
                windowCpu / digestCpu, digestName, median(s.noWindowCpu));
    std::printf("  longest event-loop stall: median %.1f ms, worst %.1f ms\n", median(s.stall),
                *std::max_element(s.stall.begin(), s.stall.end()));
}

void runSet(const std::string& title, const std::vector<fs::path>& files, const std::string& md5digest,
            const fs::path& scratch, int rounds, bool busy) {
    const fs::path list = scratch / "list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const auto& f : files) out << f.string() << '\0';
    }
    if (!uncached) runCommand("xargs -0 -a " + quoted(list.string()) + " cat > /dev/null");  // into the page cache
    const Samples idle = measure(files, md5digest, list, rounds);
    report(uncached ? title + ", not cached" : title, idle);
    if (!busy) return;
    Samples loaded;
    {
        BusyProcess other;
        loaded = measure(files, md5digest, list, rounds);
    }
    report(title + " with a busy process", loaded);
    std::printf("  slower under the busy process: md5sum %.2fx, md5digest %.2fx, window %.2fx\n",
                median(loaded.md5sum) / median(idle.md5sum), median(loaded.md5digest) / median(idle.md5digest),
                median(loaded.shown) / median(idle.shown));
}

void stopDuringARun(const fs::path& scratch) {
    const auto small = smallFiles(scratch / "stop", 10000);
    QStringList l;
    for (const auto& f : small) l << QString::fromStdString(f.string());
    TDigestRun digestRun;
    TFormMain form(digestRun);
    form.SetFileChooser([l] { return std::optional<QStringList>(l); });
    form.findChild<QPushButton*>("Button1")->click();
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer t;
    t.start();
    form.findChild<QPushButton*>("btnStop")->click();
    digestRun.WaitForWorkerEnd(std::chrono::minutes(1));
    std::printf("Stop during a run over 10,000 files of 1 KiB: worker ended %.3f ms after the click\n",
                static_cast<double>(t.nsecsElapsed()) / 1e6);
}

void residentOver(const fs::path& file) {
    TDigestRun idleRun;  // the window idle beside the one runThroughWindow makes
    TFormMain form(idleRun);
    form.show();
    QCoreApplication::processEvents();
    const double idle = statusMiB("VmRSS:");
    QStringList names;
    for (const fs::path& f : filesOf(file)) names.push_back(QString::fromStdString(f.string()));
    const WindowRun run = runThroughWindow(names);
    std::printf("window over %s: idle %.1f MiB resident, peak %.1f MiB (+%.1f MiB), %.3f s\n", file.c_str(), idle,
                statusMiB("VmHWM:"), statusMiB("VmHWM:") - idle, run.shown);
}

// Every file of dir, chosen in the program's own file dialog and run through the window.
void chooseAll(const fs::path& dir) {
    const int count = static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    TDigestRun digestRun;
    TFormMain form(digestRun);
    form.show();
    QCoreApplication::processEvents();
    const double idle = statusMiB("VmRSS:");
    auto* dialog = form.findChild<TOpenDialog*>();
    const QString folder = QString::fromStdString(dir.string());
    dialog->setDirectory(folder);
    QElapsedTimer t;
    StallProbe probe;
    QEventLoop loop;
    double listed = 0, chosen = 0, shown = 0, selectAll = 0;
    bool clicked = false;
    probe.onTick = [&] {
        if (!clicked || digestRun.WorkerActive() || !form.UpdatesShown()) return;
        shown = static_cast<double>(t.nsecsElapsed()) / 1e9;
        loop.quit();
    };
    // The dialog opens modal; once its folder is listed, every file is selected and taken.
    QTimer::singleShot(0, &form, [&] {
        t.start();
        form.findChild<QPushButton*>("Button1")->click();
        chosen = static_cast<double>(t.nsecsElapsed()) / 1e9;
        clicked = true;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* model = dialog->findChild<QFileSystemModel*>();
        auto* view = dialog->findChild<QListView*>("listView");
        if (!dialog->isVisible() || model == nullptr || view == nullptr) return;
        const QModelIndex root = model->index(folder);
        if (model->canFetchMore(root)) model->fetchMore(root);
        if (model->rowCount(root) < count) return;
        poll.stop();
        listed = static_cast<double>(t.nsecsElapsed()) / 1e9;
        probe.Start();  // from here on: selecting, accepting, taking the names, the run
        QElapsedTimer part;
        part.start();
        view->selectAll();
        selectAll = static_cast<double>(part.nsecsElapsed()) / 1e9;
        dialog->accept();
    });
    poll.start(20);
    loop.exec();
    probe.Stop();
    std::printf("choosing %zu files in the dialog: listed after %.2f s; select all %.3f s, then accept and start "
                "%.3f s; all logged %.3f s later; longest stall %.1f ms\n",
                digestRun.FileList().Entries().size(), listed, selectAll, chosen - listed - selectAll, shown - chosen,
                probe.WorstMs());
    std::printf("  resident: idle window %.1f MiB, peak with the names and the run's log %.1f MiB\n", idle,
                statusMiB("VmHWM:"));
}

}  // namespace

int main(int argc, char** argv) {
    // Headless unless told otherwise (QT_QPA_PLATFORM=xcb shows the window while it runs).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtForm::SetApplicationTitle("vo文件MD5校验生成器");
    std::string md5digest = (fs::path(argv[0]).parent_path() / "md5digest").string();
    int rounds = 5;
    bool busy = false;
    std::vector<fs::path> sets;
    const fs::path scratch = fs::temp_directory_path() / ("filemd5-windowbench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{scratch};
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--rounds" && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (a == "--md5digest" && k + 1 < argc) {
            md5digest = argv[++k];
        } else if (a == "--uncached") {
            uncached = true;
        } else if (a == "--sha256") {
            withSha256 = true;
        } else if (a == "--busy") {
            busy = true;
        } else if (a == "--stop") {
            stopDuringARun(scratch);
            return 0;
        } else if (a == "--rss" && k + 1 < argc) {
            residentOver(argv[++k]);
            return 0;
        } else if (a == "--choose" && k + 1 < argc) {
            chooseAll(argv[++k]);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "usage: windowbench [--rounds N] [--md5digest PATH] [--busy] [--uncached] [--sha256] [SET...] | "
                                 "--stop | --rss SET | --choose DIR\n");
            return 2;
        } else {
            sets.push_back(a);
        }
    }
    if (!sets.empty()) {
        for (const auto& set : sets) runSet(set.string(), filesOf(set), md5digest, scratch, rounds, busy);
        return 0;
    }
    runSet("10,000 files of 1 KiB", smallFiles(scratch / "10k", 10000), md5digest, scratch, rounds, busy);
    runSet("100,000 files of 1 KiB", smallFiles(scratch / "100k", 100000), md5digest, scratch, rounds, false);
    fs::remove_all(scratch / "10k");
    fs::remove_all(scratch / "100k");
    const fs::path big = scratch / "1GiB";
    writeRandom(big, std::size_t{1} << 30, 1);
    runSet("one 1 GiB file", {big}, md5digest, scratch, rounds, false);
    return 0;
}
