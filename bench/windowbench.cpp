// Drives the main window headless and reports the run's cost:
//  1. a 1 GiB file in the page cache through the window, against md5digest on the same file
//     (paired, best of N each);
//  2. a run over 10,000 files of 1 KiB, a verify run over them against a checksum file, and
//     how long Stop takes to end a run over them.
// Usage: windowbench [md5digest path] [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ChecksumFile.h"
#include "UnitMd5Main.h"
#include "VerifyRun.h"

using namespace UnitMd5Main;
namespace fs = std::filesystem;

namespace {

// Serves the window like its event loop would, without spinning on the worker's core.
void waitIdle() {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!WorkerActive.load()) loop.quit();
    });
    poll.start(2);
    loop.exec();
}

// The same run with a window that does nothing: what the run costs without the toolkit.
class NullWindow final : public RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const std::vector<std::string>&) override {}
    void SendDigestMessage(std::uint32_t, std::uint64_t, std::int64_t) override {}
};

double runThroughWindow(TFormMain& form, const std::vector<fs::path>& files) {
    QStringList l;
    for (const auto& f : files) l << QString::fromStdString(f.string());
    form.SetFileChooser([l] { return std::optional<QStringList>(l); });
    QElapsedTimer t;
    t.start();
    form.findChild<QPushButton*>("Button1")->click();
    waitIdle();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

double runCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeRandom(const fs::path& p, std::size_t size, std::uint64_t seed) {
    std::vector<char> data(size);
    std::mt19937_64 rng(seed);
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtForm::SetApplicationTitle("vo文件MD5校验生成器");
    const std::string md5digest = argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "md5digest").string();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    const fs::path dir = fs::temp_directory_path() / "filemd5-windowbench";
    fs::remove_all(dir);
    fs::create_directories(dir);

    // 1. One cached 1 GiB file.
    const fs::path big = dir / "1GiB";
    writeRandom(big, std::size_t{1} << 30, 1);
    runCommand("cat '" + big.string() + "' > /dev/null");
    double bestWindow = 1e9, bestTool = 1e9;
    for (int r = 0; r < rounds; ++r) {
        TFormMain form;
        bestTool = std::min(bestTool, runCommand("'" + md5digest + "' '" + big.string() + "' > /dev/null"));
        bestWindow = std::min(bestWindow, runThroughWindow(form, {big}));
    }
    std::printf("1 GiB cached file: window %.3f s, md5digest %.3f s, ratio %.3f (best of %d)\n", bestWindow,
                bestTool, bestWindow / bestTool, rounds);
    fs::remove(big);

    // 2. 10,000 files of 1 KiB.
    std::vector<fs::path> small;
    for (int k = 0; k < 10000; ++k) {
        small.push_back(dir / ("f" + std::to_string(k)));
        writeRandom(small.back(), 1024, static_cast<std::uint64_t>(k));
    }
    double bestSmall = 1e9;
    for (int r = 0; r < rounds; ++r) {
        TFormMain form;
        bestSmall = std::min(bestSmall, runThroughWindow(form, small));
    }
    std::vector<std::string> names;
    for (const auto& f : small) names.push_back(f.string());
    FileList.Replace(names);
    NullWindow null;
    QElapsedTimer nullTime;
    nullTime.start();
    StartRun(null);
    WaitForWorkerEnd(std::chrono::minutes(5));
    std::printf("10,000 files of 1 KiB: %.3f s through the window (best of %d), %.3f s without a window\n",
                bestSmall, rounds, static_cast<double>(nullTime.nsecsElapsed()) / 1e9);

    // Verifying the same files against a checksum file that lists them, paired with normal
    // runs: the verdicts should cost nothing next to the reading.
    {
        const fs::path sums = dir / "sums.md5";
        const std::string text = ChecksumFile::Contents(dir.string(), LoggedDigests.ForSaving().digests);
        std::ofstream(sums, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        double bestVerify = 1e9, bestNormal = 1e9;
        for (int r = 0; r < rounds; ++r) {
            {
                TFormMain form;
                bestNormal = std::min(bestNormal, runThroughWindow(form, small));
            }
            TFormMain form;
            QElapsedTimer t;
            t.start();
            form.OpenNamed({sums.string()});
            waitIdle();
            bestVerify = std::min(bestVerify, static_cast<double>(t.nsecsElapsed()) / 1e9);
        }
        std::printf("10,000 files of 1 KiB verified: %.3f s, normal run %.3f s, ratio %.3f (best of %d, paired)\n",
                    bestVerify, bestNormal, bestVerify / bestNormal, rounds);
        // The same without a window: the run's own cost, free of the window's latency.
        double bestNullVerify = 1e9, bestNullNormal = 1e9;
        const auto timedNullRun = [] {
            NullWindow window;
            QElapsedTimer t;
            t.start();
            StartRun(window);
            WaitForWorkerEnd(std::chrono::minutes(5));
            return static_cast<double>(t.nsecsElapsed()) / 1e9;
        };
        for (int r = 0; r < rounds; ++r) {
            FileList.Replace(names);
            bestNullNormal = std::min(bestNullNormal, timedNullRun());
            FileList.ReplaceForVerify(VerifyList(sums.string(), ChecksumFile::Parse(text)), {});
            bestNullVerify = std::min(bestNullVerify, timedNullRun());
        }
        std::printf("  without a window: verified %.3f s, normal run %.3f s, ratio %.3f\n", bestNullVerify,
                    bestNullNormal, bestNullVerify / bestNullNormal);
    }

    // Stop in the middle of that run: time from the click to the end of the worker.
    {
        TFormMain form;
        QStringList l;
        for (const auto& f : small) l << QString::fromStdString(f.string());
        form.SetFileChooser([l] { return std::optional<QStringList>(l); });
        form.findChild<QPushButton*>("Button1")->click();
        QElapsedTimer warm;
        warm.start();
        while (warm.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer t;
        t.start();
        form.findChild<QPushButton*>("btnStop")->click();
        waitIdle();
        std::printf("Stop during that run: worker ended %.3f ms after the click\n",
                    static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    fs::remove_all(dir);
    return 0;
}
