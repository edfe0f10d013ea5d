// md5digest: the MD5 (or, with --sha256, the SHA-256) of files, and the check of checksum
// lists, in md5sum's and sha256sum's forms, so that scripts written for them run unchanged:
//   md5digest [-b|-t] [--tag] [-z] [--sha256] [FILE...]       a line for each file ("-" or
//                                                              none: standard input)
//   md5digest -c [--quiet|--status|--warn] [--strict] [--ignore-missing] [LIST...]
//   md5digest --notify FILE...   also every progress notification the engine sent
//   md5digest --variant          the MD5 compression function this machine runs
//   md5digest -h | --help | /?
// Standard output, the exit status and the messages on standard error are md5sum's (in the C
// locale its texts; in the user's language the window's reasons why a file cannot be read).
// Unlike md5sum -c, each listed line is checked by its own algorithm (its tag or its digest's
// length: MD5, SHA-1, SHA-256, SHA-512), as the window checks lists. Several files are hashed
// at once (the lanes, on every core; other digests beside the MD5 on whichever core is free);
// the lines still come in order. A progress line goes to standard error when it is a
// terminal and the work takes more than a moment.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CheckList.h"
#include "ChecksumFile.h"
#include "Engine.h"
#include "Helpers.h"
#include "Md5Files.h"
#include "Md5Variant.h"
#include "OsCommandLine.h"
#include "OsConsole.h"
#include "OsLocale.h"
#include "ShaDigest.h"
#include "Texts.h"

namespace {

using ChecksumFile::Algorithm;
using Clock = std::chrono::steady_clock;
using OsConsole::Stream;

// --- options ---------------------------------------------------------------------------

struct Options {
    bool check = false, tag = false, zero = false, sha256 = false, notify = false;
    int mode = -1;  // -1 none given, 0 text (-t), 1 binary (-b)
    bool quiet = false, status = false, warn = false, strict = false, ignoreMissing = false;
    std::vector<std::string> names;
};

enum class Option { Binary, Check, Tag, Text, Zero, IgnoreMissing, Quiet, Status, Strict, Warn, Sha256, Notify, Variant, Help };

// getopt_long's table: a long option may be shortened to any prefix that names one option.
// (-r for folders will join these.)
struct LongOption {
    std::string_view name;
    Option option;
};
constexpr LongOption LongOptions[] = {
    {"binary", Option::Binary}, {"check", Option::Check},   {"tag", Option::Tag},
    {"text", Option::Text},     {"zero", Option::Zero},     {"ignore-missing", Option::IgnoreMissing},
    {"quiet", Option::Quiet},   {"status", Option::Status}, {"strict", Option::Strict},
    {"warn", Option::Warn},     {"sha256", Option::Sha256}, {"notify", Option::Notify},
    {"variant", Option::Variant}, {"help", Option::Help},
};
struct ShortOption {
    char letter;
    Option option;
};
constexpr ShortOption ShortOptions[] = {{'b', Option::Binary}, {'c', Option::Check}, {'t', Option::Text},
                                        {'z', Option::Zero},   {'w', Option::Warn},  {'h', Option::Help}};

// --- output ------------------------------------------------------------------------------

// Standard output, gathered into large writes; a terminal gets each line as it comes. The
// first failed write is kept (md5sum goes on and names it at the end), nothing more is written.
class Output {
public:
    Output() : terminal_(OsConsole::IsTerminal(Stream::Out)) {}
    void Put(std::string_view text) {
        buffer_ += text;
        if (terminal_ || buffer_.size() >= (1u << 16)) Flush();
    }
    void Flush() {
        if (buffer_.empty()) return;
        if (beforeFlush) beforeFlush();
        if (!failed_) failed_ = bool(OsConsole::Write(Stream::Out, buffer_));
        buffer_.clear();
    }
    // A message on standard error, after what standard output has so far.
    void Error(std::string_view text) {
        Flush();
        if (beforeFlush) beforeFlush();
        (void)OsConsole::Write(Stream::Err, text);
    }
    bool Failed() const { return failed_; }
    std::function<void()> beforeFlush;  // takes the progress line off the terminal

private:
    std::string buffer_;
    bool terminal_;
    bool failed_ = false;
};

Output* g_out = nullptr;
bool g_systemTexts = false;  // the C locale: md5sum's texts (the system's reason alone)

std::string shown(std::string_view name) { return OsCommandLine::ShownName(name); }

void message(std::string_view text) { g_out->Error("md5digest: " + std::string(text) + "\n"); }

std::string reasonOf(const OsFile::Error& error) {
    if (g_systemTexts && !error.text.empty()) return error.text;
    return Texts::ReadFailureReason(error);
}

void usageError(std::string_view text) {
    message(text);
    g_out->Error("Try 'md5digest --help' for more information.\n");
}

// Whether a name is written escaped: md5sum's escape covers the backslash, the newline and
// the carriage return. Where a backslash separates folders (Windows), it is a name's own
// character and only a line break makes the name escaped (and then every backslash too).
bool needsEscape(std::string_view name) {
    const char* special = OsCommandLine::BackslashSeparates() ? "\n\r" : "\\\n\r";
    return name.find_first_of(special) != std::string_view::npos;
}

std::string escaped(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 8);
    for (char c : name) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// --- progress ----------------------------------------------------------------------------

// The progress line on a terminal: bytes, rate and time left, once the work has taken a
// second, every quarter of a second, on standard error only.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted) : wanted_(wanted) {}
    ~ProgressLine() { Stop(); }
    bool Wanted() const { return wanted_; }
    // More work: the bytes of another list's files.
    void Start(std::int64_t total) {
        if (!wanted_) return;
        total_.fetch_add(total, std::memory_order_relaxed);
        if (ticker_.joinable()) return;
        started_ = Clock::now();
        ticker_ = std::thread([this] { run(); });
    }
    void Add(std::int64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
    void Stop() {
        if (!ticker_.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        ticker_.join();
        Erase();
    }
    // Takes the line off the terminal before other text is written there.
    void Erase() {
        std::lock_guard<std::mutex> guard(screen_);
        if (!shown_) return;
        (void)OsConsole::Write(Stream::Err, "\r\x1b[K");
        shown_ = false;
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        if (wake_.wait_for(guard, std::chrono::seconds(1), [this] { return stopping_; })) return;
        while (!stopping_) {
            show();
            wake_.wait_for(guard, std::chrono::milliseconds(250), [this] { return stopping_; });
        }
    }
    void show() {
        const std::int64_t total = total_.load(std::memory_order_relaxed);
        const std::int64_t done = done_.load(std::memory_order_relaxed);
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        const std::string rateText = Helpers::SizeToText(static_cast<std::int64_t>(rate));
        std::string text;
        if (total == 0 || done > total) {  // standard input, or files that grew: no end known
            text = Texts::Md5DigestProgressUnsized(Helpers::SizeToText(done), rateText);
        } else {
            const std::int64_t left = rate > 0 ? static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5) : 0;
            text = Texts::Md5DigestProgress(Helpers::SizeToText(done), Helpers::SizeToText(total), rateText,
                                            std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                                                std::to_string(left % 60));
        }
        std::lock_guard<std::mutex> guard(screen_);
        (void)OsConsole::Write(Stream::Err, "\r" + text + "\x1b[K");
        shown_ = true;
    }

    bool wanted_;
    std::atomic<std::int64_t> total_{0}, done_{0};
    Clock::time_point started_;
    std::thread ticker_;
    std::mutex lock_, screen_;
    std::condition_variable wake_;
    bool stopping_ = false, shown_ = false;
};

ProgressLine* g_progress = nullptr;

// --- hashing -----------------------------------------------------------------------------

// One file's result: its MD5 and the digest it is wanted by, if that is another.
struct Outcome {
    Engine::DigestResult result;
    Engine::TDigest digest{};
    std::string otherHex;                 // the other digest, when one was wanted
    std::vector<std::int64_t> positions;  // notifications, with --notify
};

Engine::ShaKind shaKindOf(Algorithm a) {
    return a == Algorithm::Sha1 ? Engine::ShaKind::Sha1 : a == Algorithm::Sha512 ? Engine::ShaKind::Sha512 : Engine::ShaKind::Sha256;
}

// Standard input to its end, hashed by MD5 and, unless it is MD5, by algorithm.
Outcome hashInput(Algorithm algorithm) {
    Outcome o;
    Engine::DigestContext md5;
    Engine::DigestStart(md5);
    std::optional<Engine::ShaContext> sha;
    if (algorithm != Algorithm::Md5) sha.emplace(shaKindOf(algorithm));
    std::vector<std::uint8_t> buffer(1u << 20);
    for (;;) {
        std::size_t got = 0;
        if (OsFile::Error e = OsConsole::ReadInput(buffer.data(), buffer.size(), got)) {
            o.result.status = Engine::DigestStatus::Failed;
            o.result.error = e;
            return o;
        }
        if (got == 0) break;
        Engine::DigestAdd(md5, buffer.data(), static_cast<std::uint32_t>(got));
        if (sha) sha->Take(buffer.data(), got);
        o.result.bytes += static_cast<std::int64_t>(got);
        if (g_progress) g_progress->Add(static_cast<std::int64_t>(got));
    }
    Engine::DigestFinish(md5, o.digest);
    if (sha) {
        o.otherHex = sha->FinishHex();
        if (o.otherHex.empty()) {
            o.result.status = Engine::DigestStatus::Failed;
            o.result.error = OsFile::MakeError(OsFile::ErrorKind::Other, 0);
            o.result.error.text = Texts::DigestUnavailableReason(ChecksumFile::AlgorithmName(algorithm));
        }
    }
    return o;
}

class Positions final : public Engine::ProgressReceiver {
public:
    Positions(std::vector<std::int64_t>* kept) : kept_(kept) {}
    void DigestProgress(const Engine::Progress& progress) override {
        if (kept_) kept_->push_back(progress.position);
        if (g_progress) g_progress->Add(progress.position - last_);
        last_ = progress.position;
    }
    std::int64_t last_ = 0;

private:
    std::vector<std::int64_t>* kept_;
};

// Hashes the named files ("-": standard input, at its place in the list) by their
// algorithms, and hands each outcome to report in list order, as soon as the ones before it
// are done.
void hashAll(const std::vector<std::string>& names, const std::vector<Algorithm>& algorithms, bool notify,
             const std::function<void(std::size_t, Outcome&)>& report) {
    const Engine::StopRequest stop{false};  // nothing stops the tool
    const std::size_t n = names.size();
    if (g_progress && g_progress->Wanted()) {
        std::int64_t total = 0;
        for (const std::string& name : names) {
            std::error_code e;
            const auto size = name == "-" ? 0 : std::filesystem::file_size(Helpers::PathFromUtf8(name), e);
            if (!e) total += static_cast<std::int64_t>(size);
        }
        g_progress->Start(total);
    }
    // Standard input is read first, once: a list names it at most once sensibly.
    std::vector<std::size_t> files;  // indexes hashed from files
    std::vector<std::optional<Outcome>> fromInput(n);
    for (std::size_t k = 0; k < n; ++k)
        if (names[k] == "-")
            fromInput[k] = hashInput(algorithms[k]);
        else
            files.push_back(k);
    std::mutex lock;
    std::vector<std::unique_ptr<Outcome>> ready(n);
    std::size_t next = 0;
    // Called with lock held: reports every outcome whose turn has come.
    const auto drain = [&] {
        while (next < n) {
            if (fromInput[next]) {
                report(next, *fromInput[next]);
            } else if (ready[next]) {
                report(next, *ready[next]);
                ready[next].reset();
            } else {
                break;
            }
            ++next;
        }
    };
    if (files.empty()) {
        drain();
        return;
    }
    std::vector<std::filesystem::path> paths;
    paths.reserve(files.size());
    for (std::size_t k : files) paths.push_back(Helpers::PathFromUtf8(names[k]));
    std::vector<std::unique_ptr<Engine::ShaContext>> sha(files.size());
    std::vector<std::vector<std::int64_t>> positions(notify ? files.size() : 0);
    const auto finish = [&](std::size_t i, const Engine::DigestResult& r, const Engine::TDigest& d) {
        auto o = std::make_unique<Outcome>();
        o->result = r;
        o->digest = d;
        if (sha[i]) {
            // Every byte is in by now; finished on the thread that had the file.
            if (r.status == Engine::DigestStatus::Ok) {
                o->otherHex = sha[i]->FinishHex();
                if (o->otherHex.empty()) {
                    o->result.status = Engine::DigestStatus::Failed;
                    o->result.error = OsFile::MakeError(OsFile::ErrorKind::Other, 0);
                    o->result.error.text = Texts::DigestUnavailableReason(ChecksumFile::AlgorithmName(algorithms[files[i]]));
                }
            }
            sha[i].reset();
        }
        if (notify) o->positions = std::move(positions[i]);
        std::lock_guard<std::mutex> guard(lock);
        ready[files[i]] = std::move(o);
        drain();
    };
    const bool anyOther = std::any_of(files.begin(), files.end(), [&](std::size_t k) { return algorithms[k] != Algorithm::Md5; });
    if (!Engine::HashTogether(files.size())) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            Positions receiver(notify ? &positions[i] : nullptr);
            if (algorithms[files[i]] != Algorithm::Md5) sha[i] = std::make_unique<Engine::ShaContext>(shaKindOf(algorithms[files[i]]));
            Engine::TDigest digest{};
            const Engine::DigestResult r = Engine::DigestOfFile(paths[i], stop, (notify || g_progress) ? &receiver : nullptr,
                                                                digest, {}, sha[i].get());
            if (g_progress) g_progress->Add(r.bytes - receiver.last_);
            finish(i, r, digest);
        }
        return;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Engine::OtherDigestsFn others;
    if (anyOther)
        others = [&](std::size_t i) -> Engine::ByteSink* {
            if (algorithms[files[i]] == Algorithm::Md5) return nullptr;
            sha[i] = std::make_unique<Engine::ShaContext>(shaKindOf(algorithms[files[i]]));
            return sha[i].get();
        };
    // Where each file had got to, for the progress line.
    std::vector<std::int64_t> reached(g_progress ? files.size() : 0);
    Engine::FileProgressFn progress;
    if (notify || g_progress)
        progress = [&](std::size_t i, std::int64_t p) {
            if (notify) positions[i].push_back(p);
            if (g_progress) {
                g_progress->Add(p - reached[i]);
                reached[i] = p;
            }
        };
    // Every core from the start (no window wants one), in the engine's own order: a list of
    // small files is bound by opening them, which both cores share.
    Engine::DigestOfFiles(
        paths, cores, stop,
        [&](std::size_t i, const Engine::DigestResult& r, const Engine::TDigest& d) {
            if (g_progress) g_progress->Add(r.bytes - reached[i]);
            finish(i, r, d);
        },
        progress, others);
}

// --- the two jobs --------------------------------------------------------------------------

// A line for each file, as md5sum (sha256sum with --sha256) writes it.
bool hashFiles(const Options& o) {
    const Algorithm algorithm = o.sha256 ? Algorithm::Sha256 : Algorithm::Md5;
    std::vector<std::string> names = o.names;
    if (names.empty()) names.push_back("-");
    bool ok = true;
    const Engine::StopRequest stop{false};
    hashAll(names, std::vector<Algorithm>(names.size(), algorithm), o.notify, [&](std::size_t k, Outcome& outcome) {
        const std::string& name = names[k];
        for (const std::int64_t p : outcome.positions) {
            // --notify shows each position also as the Windows window's progress message carries
            // it: wParam = P div 2^31, lParam = P mod 2^31.
            constexpr std::int64_t Split = 0x80000000LL;
            g_out->Put("notify " + std::to_string(p) + " " + std::to_string(p / Split) + " " + std::to_string(p % Split) + "\n");
        }
        if (outcome.result.status != Engine::DigestStatus::Ok) {
            g_out->Error(Texts::Md5DigestFileFailed(shown(name), reasonOf(outcome.result.error)));
            ok = false;
            return;
        }
        const std::string hex = algorithm == Algorithm::Md5 ? Engine::DigestToHex(outcome.digest, stop) : outcome.otherHex;
        const bool escape = !o.zero && needsEscape(name);
        const std::string written = escape ? escaped(name) : name;
        std::string line;
        if (escape) line += '\\';
        if (o.tag) {
            line += ChecksumFile::AlgorithmName(algorithm);
            line += " (" + written + ") = " + hex;
        } else {
            line += hex;
            line += o.mode == 1 ? " *" : "  ";
            line += written;
        }
        line += o.zero ? '\0' : '\n';
        g_out->Put(line);
    });
    return ok;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return "WARNING: " + std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

bool equalHex(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k])) return false;
    }
    return true;
}

// Reads a list whole: a file, a pipe the shell made (<(...)), or standard input ("-").
OsFile::Error readList(const std::string& name, std::string& bytes) {
    if (name != "-") return OsConsole::ReadWhole(Helpers::PathFromUtf8(name), bytes);
    bytes.clear();
    std::vector<char> buffer(1u << 20);
    for (;;) {
        std::size_t got = 0;
        if (OsFile::Error e = OsConsole::ReadInput(buffer.data(), buffer.size(), got)) return e;
        if (got == 0) return {};
        bytes.append(buffer.data(), got);
    }
}

CheckList::Form g_form = CheckList::Form::Unknown;  // md5sum keeps it from one list to the next

// Checks every file one list names, as md5sum -c does.
bool checkList(const Options& o, const std::string& listName) {
    const bool isInput = listName == "-";
    const std::string shownList = shown(isInput ? "standard input" : listName);
    std::string bytes;
    if (OsFile::Error e = readList(listName, bytes)) {
        message(shownList + ": " + (e.kind == OsFile::ErrorKind::IsDirectory && g_systemTexts ? "read error" : reasonOf(e)));
        return false;
    }
    // A list in the system's legacy encoding (Windows' ANSI code page) names files in it; on
    // Linux names are bytes and stay as they are.
    if (!ChecksumFile::IsUtf8(bytes)) bytes = OsLocale::LegacyTextToUtf8(std::move(bytes));
    std::vector<CheckList::Line> lines;
    // The warnings for improperly formatted lines come out in line order, between the results.
    std::vector<std::string> warnings;
    std::vector<std::size_t> warningsBefore;  // for each good line, how many warnings precede it
    std::size_t misformatted = 0, lineNumber = 0;
    std::string_view text;
    const std::string_view typeName = o.sha256 ? "SHA256" : "MD5";
    for (std::size_t at = 0; CheckList::NextLine(bytes, at, text);) {
        ++lineNumber;
        if (text.empty() || text[0] == '#') continue;
        CheckList::Line line;
        if (!CheckList::Split(text, g_form, line) || (isInput && line.name == "-")) {
            ++misformatted;
            if (o.warn)
                warnings.push_back(shownList + ": " + std::to_string(lineNumber) + ": improperly formatted " +
                                   std::string(typeName) + " checksum line");
            continue;
        }
        lines.push_back(std::move(line));
        warningsBefore.push_back(warnings.size());
    }
    std::vector<std::string> names;
    std::vector<Algorithm> algorithms;
    names.reserve(lines.size());
    for (const auto& l : lines) {
        names.push_back(l.name);
        algorithms.push_back(l.algorithm);
    }
    std::size_t unread = 0, mismatched = 0;
    bool anyMatched = false;
    const Engine::StopRequest stop{false};
    std::size_t warned = 0;
    const auto warnUpTo = [&](std::size_t count) {
        for (; warned < count; ++warned) message(warnings[warned]);
    };
    hashAll(names, algorithms, false, [&](std::size_t k, Outcome& outcome) {
        warnUpTo(warningsBefore[k]);
        const CheckList::Line& line = lines[k];
        // md5sum -c escapes a name only where it would break the line (a newline in it).
        const bool escape = !o.status && line.name.find('\n') != std::string::npos;
        const std::string written = escape ? std::string(1, '\\') + escaped(line.name) : line.name;
        if (outcome.result.status != Engine::DigestStatus::Ok) {
            if (o.ignoreMissing && outcome.result.error.kind == OsFile::ErrorKind::NotFound) return;
            ++unread;
            message(shown(line.name) + ": " + reasonOf(outcome.result.error));
            if (!o.status) g_out->Put(written + ": FAILED open or read\n");
            return;
        }
        const std::string hex = line.algorithm == Algorithm::Md5 ? Engine::DigestToHex(outcome.digest, stop) : outcome.otherHex;
        const bool match = equalHex(hex, line.hex);
        if (match)
            anyMatched = true;
        else
            ++mismatched;
        if (o.status) return;
        if (!match)
            g_out->Put(written + ": FAILED\n");
        else if (!o.quiet)
            g_out->Put(written + ": OK\n");
    });
    warnUpTo(warnings.size());
    if (lines.empty()) {
        message(shownList + ": no properly formatted checksum lines found");
        return false;
    }
    if (!o.status) {
        if (misformatted != 0) message(plural(misformatted, "line is improperly formatted", "lines are improperly formatted"));
        if (unread != 0) message(plural(unread, "listed file could not be read", "listed files could not be read"));
        if (mismatched != 0)
            message(plural(mismatched, "computed checksum did NOT match", "computed checksums did NOT match"));
        if (o.ignoreMissing && !anyMatched) message(shownList + ": no file was verified");
    }
    return mismatched == 0 && unread == 0 && (!o.strict || misformatted == 0) && (!o.ignoreMissing || anyMatched);
}

// -h, --help or /? among the options: the help is asked for. Looked for in the arguments as
// typed, since Windows' wildcard expansion would take "/?" for a pattern.
bool helpAsked(const std::vector<std::string>& typed) {
    for (std::size_t k = 1; k < typed.size(); ++k) {
        if (typed[k] == "--") break;
        if (typed[k] == "-h" || typed[k] == "--help" || typed[k] == "/?") return true;
    }
    return false;
}

// Reads the options as getopt_long does (options and names in any order, -- ends them, short
// ones may be joined: -cw). 0: go on; otherwise the exit status.
std::optional<int> parse(const std::vector<std::string>& arguments, Options& o) {
    bool optionsDone = false;
    const auto apply = [&](Option option) -> std::optional<int> {
        switch (option) {
        case Option::Binary: o.mode = 1; break;
        case Option::Text: o.mode = 0; break;
        case Option::Check: o.check = true; break;
        case Option::Tag: o.tag = true; break;
        case Option::Zero: o.zero = true; break;
        case Option::IgnoreMissing: o.ignoreMissing = true; break;
        // The last of --status, --warn and --quiet counts, as in md5sum.
        case Option::Quiet: o.quiet = true, o.status = false, o.warn = false; break;
        case Option::Status: o.status = true, o.quiet = false, o.warn = false; break;
        case Option::Warn: o.warn = true, o.status = false, o.quiet = false; break;
        case Option::Strict: o.strict = true; break;
        case Option::Sha256: o.sha256 = true; break;
        case Option::Notify: o.notify = true; break;
        case Option::Variant:
            g_out->Put(std::string(Engine::CompressVariantName()) + "\n");
            return 0;
        case Option::Help:
            g_out->Put(Texts::Md5DigestHelp);
            return 0;
        }
        return std::nullopt;
    };
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const std::string& a = arguments[k];
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            if (a == "/?" && !optionsDone) return apply(Option::Help);
            o.names.push_back(a);
        } else if (a == "--") {
            optionsDone = true;
        } else if (a[1] == '-') {
            const std::string_view name = std::string_view(a).substr(2);
            const LongOption* found = nullptr;
            std::string possibilities;
            for (const LongOption& l : LongOptions) {
                if (l.name == name) {
                    found = &l;
                    possibilities.clear();
                    break;
                }
                if (l.name.substr(0, name.size()) == name) {
                    if (found != nullptr && possibilities.empty()) possibilities = " '--" + std::string(found->name) + "'";
                    if (found != nullptr) possibilities += " '--" + std::string(l.name) + "'";
                    found = &l;
                }
            }
            if (found == nullptr) {
                usageError("unrecognized option '" + a + "'");
                return 1;
            }
            if (!possibilities.empty()) {
                usageError("option '" + a + "' is ambiguous; possibilities:" + possibilities);
                return 1;
            }
            if (auto done = apply(found->option)) return done;
        } else {
            for (std::size_t i = 1; i < a.size(); ++i) {
                const auto s = std::find_if(std::begin(ShortOptions), std::end(ShortOptions),
                                            [&](const ShortOption& x) { return x.letter == a[i]; });
                if (s == std::end(ShortOptions)) {
                    usageError(std::string("invalid option -- '") + a[i] + "'");
                    return 1;
                }
                if (auto done = apply(s->option)) return done;
            }
        }
    }
    // md5sum's checks, in its order.
    const char* wrong = nullptr;
    if (o.tag && o.mode == 0 && !o.check) {
        usageError("--tag does not support --text mode");
        return 1;
    }
    if (o.zero && o.check)
        wrong = "the --zero option is not supported when verifying checksums";
    else if (o.tag && o.check)
        wrong = "the --tag option is meaningless when verifying checksums";
    else if (o.mode >= 0 && o.check)
        wrong = "the --binary and --text options are meaningless when verifying checksums";
    else if (o.ignoreMissing && !o.check)
        wrong = "the --ignore-missing option is meaningful only when verifying checksums";
    else if (o.status && !o.check)
        wrong = "the --status option is meaningful only when verifying checksums";
    else if (o.warn && !o.check)
        wrong = "the --warn option is meaningful only when verifying checksums";
    else if (o.quiet && !o.check)
        wrong = "the --quiet option is meaningful only when verifying checksums";
    else if (o.strict && !o.check)
        wrong = "the --strict option is meaningful only when verifying checksums";
    if (wrong != nullptr) {
        usageError(wrong);
        return 1;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    OsConsole::Prepare();    // md5sum's lines exactly: no CR before each LF
    Texts::SetUsersLanguage();  // the help and the reasons on stderr; the lines are the same in every language
    const std::vector<std::string> wanted = OsLocale::WantedLanguages();
    g_systemTexts = wanted.size() == 1 && wanted[0] == "C";
    Output out;
    g_out = &out;
    Options options;
    std::optional<int> exit;
    if (helpAsked(OsCommandLine::Arguments(argc, argv))) {
        out.Put(Texts::Md5DigestHelp);
        exit = 0;
    } else {
        // As UTF-8, and on Windows with wildcards expanded (cmd.exe leaves them to the program).
        exit = parse(OsCommandLine::ExpandedArguments(argc, argv), options);
    }
    if (!exit) {
        ProgressLine progress(OsConsole::IsTerminal(Stream::Err) && !options.status && !options.quiet && !options.notify);
        g_progress = progress.Wanted() ? &progress : nullptr;
        out.beforeFlush = [&] { progress.Erase(); };
        bool ok = true;
        if (options.check) {
            std::vector<std::string> lists = options.names;
            if (lists.empty()) lists.push_back("-");
            for (const std::string& list : lists) ok = checkList(options, list) && ok;
        } else {
            ok = hashFiles(options);
        }
        progress.Stop();
        g_progress = nullptr;
        out.beforeFlush = nullptr;
        exit = ok ? 0 : 1;
    }
    out.Flush();
    if (out.Failed()) {
        message("write error");
        return 1;
    }
    return *exit;
}
