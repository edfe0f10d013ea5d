// What the tests of checksum lists share: the MD5 of "abc", a file read whole, a tool run in
// a folder, a host that keeps a save's messages, a window that keeps the log's entries.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DigestRun.h"
#include "NoDialogsHost.h"

namespace listtesting {

inline const std::string H = "900150983cd24fb0d6963f7d28e17f72";  // MD5("abc")
inline const std::string HU = "900150983CD24FB0D6963F7D28E17F72";

// A path's bytes as the program keeps a name (POSIX: the path itself).
[[maybe_unused]] inline std::string bytesOf(const std::filesystem::path& p) { return p.string(); }

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifndef _WIN32
// Runs a program (no shell) in a folder; its exit status, its output in out.
inline int runIn(const std::filesystem::path& folder, const std::vector<std::string>& argv, std::string& out) {
    // Everything the child needs is made before the fork: it may only make system calls.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::dup2(pipeFd[1], 2);
        ::close(pipeFd[0]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

class TestHost final : public NoDialogsHost {
public:
    explicit TestHost(Run::TDigestRun& run) : run_(run) {}
    Run::TDigestRun& Run() override { return run_; }
    std::optional<std::string> ChooseSaveFile() override { return saveTo; }
    void ShowMessage(const std::string& text, bool error) override { messages.push_back({text, error}); }
    std::optional<std::string> saveTo;
    std::vector<std::pair<std::string, bool>> messages;

private:
    Run::TDigestRun& run_;
};

// The digest a log entry shows, read back from its lines as a user reads it: what the
// record of logged digests must answer for every line of the entry.
inline std::optional<std::string> DigestInEntry(const std::vector<std::string>& lines) {
    constexpr std::string_view prefix = "生成MD5校验值：";
    for (const std::string& line : lines)
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    return std::nullopt;
}

class LogWindow final : public Run::RunWindow {
public:
    void ShowFileName(const std::string&) override {}
    void SetBarMaximum(std::int64_t) override {}
    void AppendLog(const std::vector<std::string>& lines) override {
        std::lock_guard<std::mutex> g(lock_);
        entries_.push_back(lines);
    }
    void DigestProgress(const Engine::Progress&) override {}
    void ShowPlace(std::size_t number, std::size_t count) override {
        std::lock_guard<std::mutex> g(lock_);
        places_.push_back(std::to_string(number) + "/" + std::to_string(count));
    }
    std::vector<std::vector<std::string>> Entries() {
        std::lock_guard<std::mutex> g(lock_);
        return entries_;
    }
    std::vector<std::string> Places() {
        std::lock_guard<std::mutex> g(lock_);
        return places_;
    }

private:
    std::mutex lock_;
    std::vector<std::vector<std::string>> entries_;
    std::vector<std::string> places_;
};

}  // namespace listtesting
