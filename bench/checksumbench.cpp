// Reading a checksum file of 1,000,000 lines: parsing the bytes, then making the verify list
// (each name resolved against the file's folder), and the whole load from a file on disk.
// Usage: checksumbench [lines] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChecksumFile.h"
#include "FormFiles.h"
#include "VerifyRun.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class QuietHost final : public FormCommands::FormHost {
public:
    std::optional<std::vector<std::string>> ChooseFiles() override { return std::nullopt; }
    void ShowMessage(const std::string& text, bool) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowWarning(const std::string& text) override { ShowMessage(text, true); }
    std::optional<std::string> ChooseChecksumFile() override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile() override { return std::nullopt; }
    bool Sha256On() const override { return false; }
    void SetSha256On(bool) override {}
    std::optional<std::string> ClipboardText() override { return std::nullopt; }
    void CloseWindow() override {}
    void ShowAbout() override {}
    Run::TDigestRun& Run() override { return run; }
    Run::RunWindow& Window() override { std::abort(); }
    Run::TDigestRun run;  // the list the checksum file becomes
};

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 64);
    const char* hex = "0123456789abcdef";
    for (long k = 0; k < lines; ++k) {
        for (int d = 0; d < 32; ++d) text += hex[(k * 7 + d * 13) & 15];
        text += (k % 2) ? " *" : "  ";
        text += "folder-" + std::to_string(k % 100) + "/file number " + std::to_string(k) + ".bin\n";
    }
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
