// Reading a checksum file of 1,000,000 lines: parsing the bytes, then making the verify list
// (each name resolved against the file's folder), and the whole load from a file on disk.
// Usage: checksumbench [lines] [rounds]
//        checksumbench --write lines FILE   writes such a list to FILE
//        checksumbench --load FILE          loads FILE as the window does and gives the list to a
//                                           worker's snapshot (for the peak memory: /usr/bin/time -v)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChecksumFile.h"
#include "FormFiles.h"
#include "VerifyRun.h"
#include "NoDialogsHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class QuietHost final : public NoDialogsHost {
public:
    void ShowMessage(const std::string& text, bool) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    Run::TDigestRun& Run() override { return run; }
    Run::TDigestRun run;  // the list the checksum file becomes
};

std::string listText(long lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 64);
    const char* hex = "0123456789abcdef";
    for (long k = 0; k < lines; ++k) {
        for (int d = 0; d < 32; ++d) text += hex[(k * 7 + d * 13) & 15];
        text += (k % 2) ? " *" : "  ";
        text += "folder-" + std::to_string(k % 100) + "/file number " + std::to_string(k) + ".bin\n";
    }
    return text;
}

// The list's memory as the program holds it: loaded into the window's list, then taken by a
// worker as a run starts.
int loadOnly(const char* path) {
    QuietHost host;
    const auto start = Clock::now();
    if (!FormFiles::LoadChecksumFile(path, host)) return 1;
    const auto snapshot = host.run.FileList().Share();
    // What stays resident once the file's bytes are gone (the peak is /usr/bin/time's).
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    std::printf("%zu entries loaded and taken for a worker in %.3f s, %.1f MB resident after\n",
                snapshot.entries->size(), seconds(start), static_cast<double>(resident) * 4096 / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write") {
        const std::string text = listText(std::atol(argv[2]));
        std::ofstream(argv[3], std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--load") return loadOnly(argv[2]);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string text = listText(lines);
    double bestParse = 1e9, bestList = 1e9, bestLoad = 1e9;
    std::size_t entries = 0;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "filemd5-checksumbench.md5";
    std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        ChecksumFile::Parsed parsed = ChecksumFile::Parse(text);
        bestParse = std::min(bestParse, seconds(start));
        const std::size_t bad = parsed.badCount;
        start = Clock::now();
        const auto list = Run::VerifyList("/data/sums/list.md5", std::move(parsed));
        bestList = std::min(bestList, seconds(start));
        entries = list.size() + bad;
        QuietHost host;
        start = Clock::now();
        FormFiles::LoadChecksumFile(file.string(), host);
        bestLoad = std::min(bestLoad, seconds(start));
    }
    std::filesystem::remove(file);
    std::printf("%ld lines (%.1f MB), %zu read: parse %.3f s, verify list %.3f s, load from file %.3f s (best of %d)\n",
                lines, static_cast<double>(text.size()) / 1e6, entries, bestParse, bestList, bestLoad, rounds);
    return entries == static_cast<std::size_t>(lines) ? 0 : 1;
}
