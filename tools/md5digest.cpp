// md5digest [--notify] FILE...   or   md5digest --variant
// Developer tool: runs the engine over each file and prints md5sum's line for it. With
// --notify, every progress notification the engine sent is printed before the digest line.
// --variant prints which compression function this machine runs. Several files are hashed at
// once (HashStreams lanes, on every core); the lines still come in argument order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "OsText_win.h"
#include <shellapi.h>
#endif

#include "Md5Files.h"
#include "Md5Variant.h"
#include "md5ForHtml.h"

namespace {

// One file's result, kept until the files before it are printed.
struct Outcome {
    md5ForHtml::DigestResult result;
    md5ForHtml::TDigest digest{};
    std::vector<std::int64_t> positions;  // notifications, with --notify
};

class RecordingWindow final : public md5ForHtml::DigestWindow {
public:
    explicit RecordingWindow(std::vector<std::int64_t>& positions) : positions_(positions) {}
    void SendDigestMessage(std::uint32_t, std::uint64_t wParam, std::int64_t lParam) override {
        positions_.push_back(md5ForHtml::JoinPosition(wParam, lParam));
    }

private:
    std::vector<std::int64_t>& positions_;
};

// md5sum marks a name holding a backslash or a newline with a leading backslash and
// escapes those characters.
std::string escapedName(std::string_view name, bool& escaped) {
    escaped = name.find_first_of("\\\n") != std::string_view::npos;
    if (!escaped) return std::string(name);
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

constexpr std::uint32_t NotifyMessage = 0x465;

// The arguments as UTF-8. Windows hands a narrow main its arguments in the ANSI code page,
// which cannot hold every name: take the wide command line instead.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int k = 0; k < n; ++k) args.push_back(OsText::ToUtf8(wide[k]));
        ::LocalFree(wide);
    }
    // md5sum's lines exactly: no CR before each LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#else
    args.assign(argv, argv + argc);
#endif
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    argc = static_cast<int>(arguments.size());
    std::vector<const char*> pointers;
    for (const auto& a : arguments) pointers.push_back(a.c_str());
    const char* const* args = pointers.data();
    bool withNotify = false;
    std::vector<const char*> files;
    bool optionsDone = false;
    for (int k = 1; k < argc; ++k) {
        if (!optionsDone && std::strcmp(args[k], "--variant") == 0) {
            const std::string_view name = md5ForHtml::CompressVariantName();
            std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
            return 0;
        } else if (!optionsDone && std::strcmp(args[k], "--notify") == 0) {
            withNotify = true;
        } else if (!optionsDone && std::strcmp(args[k], "--") == 0) {
            optionsDone = true;
        } else if (!optionsDone && args[k][0] == '-' && args[k][1] != '\0') {
            std::fprintf(stderr, "md5digest: unknown option %s\nusage: md5digest [--notify] FILE... | --variant\n", args[k]);
            return 2;
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: md5digest [--notify] FILE... | --variant\n");
        return 2;
    }

    md5ForHtml::StopFlag = false;
    std::vector<std::filesystem::path> paths;
    for (const char* name : files) paths.push_back(std::filesystem::path(std::u8string(name, name + std::strlen(name))));
    // Several files are hashed at once, on every core; what is printed stays in argument order.
    std::vector<Outcome> outcomes(files.size());
    if (files.size() == 1) {
        RecordingWindow window(outcomes[0].positions);
        outcomes[0].result =
            md5ForHtml::DigestOfFile(paths[0], withNotify ? &window : nullptr, NotifyMessage, outcomes[0].digest);
    } else {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        md5ForHtml::DigestOfFiles(
            paths, cores,
            [&](std::size_t i, const md5ForHtml::DigestResult& r, const md5ForHtml::TDigest& d) {
                outcomes[i].result = r;
                outcomes[i].digest = d;
            },
            withNotify ? md5ForHtml::FileProgressFn([&](std::size_t i, std::int64_t p) { outcomes[i].positions.push_back(p); })
                       : md5ForHtml::FileProgressFn());
    }
    bool anyFailed = false;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const char* name = files[k];
        const Outcome& o = outcomes[k];
        for (const std::int64_t p : o.positions) {
            std::uint64_t wParam;
            std::int64_t lParam;
            md5ForHtml::SplitPosition(p, wParam, lParam);
            std::printf("notify %lld %llu %lld\n", static_cast<long long>(p), static_cast<unsigned long long>(wParam),
                        static_cast<long long>(lParam));
        }
        if (o.result.status != md5ForHtml::DigestStatus::Ok) {
            std::fflush(stdout);
            std::fprintf(stderr, "md5digest: %s: %s\n", name, o.result.error.text.c_str());
            anyFailed = true;
            continue;
        }
        bool escaped = false;
        const std::string shown = escapedName(name, escaped);
        std::printf("%s%s  %s\n", escaped ? "\\" : "", md5ForHtml::DigestToHex(o.digest).c_str(), shown.c_str());
    }
    return anyFailed ? 1 : 0;
}
