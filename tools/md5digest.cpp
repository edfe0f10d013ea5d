// md5digest [--notify] [--sha256] FILE...   or   md5digest --variant   or   md5digest -h|--help|/?
// Developer tool: runs the engine over each file and prints md5sum's line for it. With
// --notify, every progress notification the engine sent is printed before the digest line.
// With --sha256 the same pass also feeds SHA-256 (on the other core, beside the MD5), and
// sha256sum's line is printed instead (for measuring what SHA-256 beside MD5 costs, and for
// comparing with sha256sum).
// -r: a folder stands for every file below it, hidden ones and those reached by links too, one
// line each, named as `find DIR -type f` names them; folders it cannot enter go to stderr.
// --variant prints which compression function this machine runs. A file that cannot be read
// is named on stderr with the reason the window gives. On Windows, wildcards are expanded and
// a console gets its text as UTF-16; a file or pipe gets UTF-8.
// Several files are hashed at once (HashStreams lanes, on every core, SHA-256 beside them on
// whichever core is free); the lines still come in argument order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "OsCommandLine_win.h"
#include "OsText_win.h"
#endif

#include "ChecksumFile.h"
#include "FolderFiles.h"
#include "Md5Files.h"
#include "Md5Variant.h"
#include "ShaDigest.h"
#include "Texts.h"
#include "Helpers.h"
#include "Engine.h"

namespace {

// Writes UTF-8 text to stdout or stderr. A Windows console shows only UTF-16 faithfully
// (bytes go through its code page); a redirected stream keeps the bytes.
void put(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
    HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        const std::wstring wide = OsText::ToWide(text);
        for (std::size_t at = 0; at < wide.size();) {
            DWORD done = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
            if (!::WriteConsoleW(handle, wide.data() + at, chunk, &done, nullptr) || done == 0) break;
            at += done;
        }
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stream);
}

// One file's result, kept until the files before it are printed.
struct Outcome {
    Engine::DigestResult result;
    Engine::TDigest digest{};
    std::vector<std::int64_t> positions;  // notifications, with --notify
};

class RecordingWindow final : public Engine::ProgressReceiver {
public:
    explicit RecordingWindow(std::vector<std::int64_t>& positions) : positions_(positions) {}
    void DigestProgress(const Engine::Progress& progress) override { positions_.push_back(progress.position); }

private:
    std::vector<std::int64_t>& positions_;
};

// --notify shows each position also as the Windows window's progress message carries it:
// wParam = P div 2^31, lParam = P mod 2^31.
constexpr std::int64_t MessageSplit = 0x80000000LL;

// The arguments as UTF-8. Windows hands a narrow main its arguments in the ANSI code page,
// which cannot hold every name, and leaves wildcards to the program: take the wide command
// line and expand them.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    args = OsCommandLine::ExpandedArguments();
    // md5sum's lines exactly: no CR before each LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#else
    args.assign(argv, argv + argc);
#endif
    return args;
}

// -h, --help or /? among the options: the usage text is asked for. Looked for in the
// arguments as typed, since Windows' wildcard expansion would take "/?" for a pattern.
bool helpAsked(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const std::vector<std::string> typed = OsCommandLine::Arguments();
#else
    const std::vector<std::string> typed(argv, argv + argc);
#endif
    for (std::size_t k = 1; k < typed.size(); ++k) {
        if (typed[k] == "--") break;
        if (typed[k] == "-h" || typed[k] == "--help" || typed[k] == "/?") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Texts::SetUsersLanguage();  // the reasons on stderr; the digests' lines are the same in every language
    const bool help = helpAsked(argc, argv);
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    if (help) {
        put(stdout, Texts::Md5DigestHelp);
        return 0;
    }
    argc = static_cast<int>(arguments.size());
    std::vector<const char*> pointers;
    for (const auto& a : arguments) pointers.push_back(a.c_str());
    const char* const* args = pointers.data();
    bool withNotify = false;
    bool withSha256 = false;
    bool recursive = false;
    std::vector<const char*> files;
    bool optionsDone = false;
    for (int k = 1; k < argc; ++k) {
        if (!optionsDone && std::strcmp(args[k], "--variant") == 0) {
            const std::string_view name = Engine::CompressVariantName();
            put(stdout, std::string(name) + "\n");
            return 0;
        } else if (!optionsDone && std::strcmp(args[k], "--notify") == 0) {
            withNotify = true;
        } else if (!optionsDone && std::strcmp(args[k], "--sha256") == 0) {
            withSha256 = true;
        } else if (!optionsDone && std::strcmp(args[k], "-r") == 0) {
            recursive = true;
        } else if (!optionsDone && std::strcmp(args[k], "--") == 0) {
            optionsDone = true;
        } else if (!optionsDone && args[k][0] == '-' && args[k][1] != '\0') {
            put(stderr, Texts::Md5DigestUnknownOption(args[k]));
            return 2;
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.empty()) {
        put(stderr, Texts::Md5DigestUsage);
        return 2;
    }
    // -r: a folder stands for every file below it, named as `find DIR -type f` names them.
    std::vector<std::string> found;
    bool folderFailed = false;
    if (recursive) {
        for (const char* name : files) {
            FolderFiles::Listing listing = FolderFiles::List({name});
            for (const FolderFiles::FolderFailure& f : listing.unreadable)
                put(stderr, Texts::Md5DigestFileFailed(f.name, Texts::ReadFailureReason(f.error)));
            for (const std::string& loop : listing.loops) put(stderr, Texts::Md5DigestFileFailed(loop, Texts::FolderLoopReason));
            folderFailed = folderFailed || !listing.unreadable.empty();
            if (!listing.missing.empty()) found.emplace_back(name);  // its failure is said below
            for (std::size_t k = 0; k < listing.files.size(); ++k) found.push_back(listing.files[k]);
        }
        files.clear();
        for (const std::string& name : found) files.push_back(name.c_str());
    }

    const Engine::StopRequest stop{false};  // nothing stops the tool
    std::vector<std::filesystem::path> paths;
    for (const char* name : files) paths.push_back(Helpers::PathFromUtf8(name));
    // Several files are hashed at once, on every core; what is printed stays in argument order.
    std::vector<Outcome> outcomes(files.size());
    std::vector<std::string> sha256Hex(files.size());
    std::vector<std::unique_ptr<Engine::ShaContext>> sha256(files.size());
    if (!Engine::HashTogether(files.size())) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            RecordingWindow window(outcomes[k].positions);
            Engine::ShaContext sha(Engine::ShaKind::Sha256);
            outcomes[k].result = Engine::DigestOfFile(paths[k], stop, withNotify ? &window : nullptr,
                                                      outcomes[k].digest, {}, withSha256 ? &sha : nullptr);
            if (withSha256 && outcomes[k].result.status == Engine::DigestStatus::Ok) sha256Hex[k] = sha.FinishHex();
        }
    } else {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        Engine::OtherDigestsFn others;
        if (withSha256)
            others = [&](std::size_t i) -> Engine::ByteSink* {
                sha256[i] = std::make_unique<Engine::ShaContext>(Engine::ShaKind::Sha256);
                return sha256[i].get();
            };
        Engine::DigestOfFiles(
            paths, cores, stop,
            [&](std::size_t i, const Engine::DigestResult& r, const Engine::TDigest& d) {
                outcomes[i].result = r;
                outcomes[i].digest = d;
                // Its SHA-256 has every byte by now; finished on the thread that had the file.
                if (sha256[i] && r.status == Engine::DigestStatus::Ok) sha256Hex[i] = sha256[i]->FinishHex();
                sha256[i].reset();
            },
            withNotify ? Engine::FileProgressFn([&](std::size_t i, std::int64_t p) { outcomes[i].positions.push_back(p); })
                       : Engine::FileProgressFn(),
            others);
    }
    bool anyFailed = folderFailed;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const char* name = files[k];
        const Outcome& o = outcomes[k];
        for (const std::int64_t p : o.positions) {
            const std::int64_t wParam = p / MessageSplit, lParam = p % MessageSplit;
            put(stdout, "notify " + std::to_string(p) + " " + std::to_string(wParam) + " " + std::to_string(lParam) + "\n");
        }
        if (o.result.status != Engine::DigestStatus::Ok) {
            std::fflush(stdout);
            put(stderr, Texts::Md5DigestFileFailed(name, Texts::ReadFailureReason(o.result.error)));
            anyFailed = true;
            continue;
        }
        // md5sum's (sha256sum's) line, names with a backslash, newline or CR escaped as they do.
        const std::string hex = withSha256 ? sha256Hex[k] : Engine::DigestToHex(o.digest, stop);
        put(stdout, ChecksumFile::FormatLine(hex, name));
    }
    return anyFailed ? 1 : 0;
}
