#include "ArrivingNames.h"

#include <algorithm>

#include "FolderFiles.h"
#include "FormFiles.h"

namespace ArrivingNames {

Action Decide(Run::RunState state, bool oneChecksumFile) {
    if (state == Run::RunState::Idle) return Action::Open;
    // A checksum file replaces the list, which only an idle window does.
    if (state == Run::RunState::Running && !oneChecksumFile) return Action::Append;
    return Action::Wait;
}

void TNameGatherer::Arrived(const std::vector<std::string>& names, Clock::time_point now) {
    if (names.empty()) return;
    if (names_.empty()) first_ = now;
    last_ = now;
    names_.insert(names_.end(), names.begin(), names.end());
}

std::optional<Clock::time_point> TNameGatherer::NextTick() const {
    if (names_.empty()) return std::nullopt;
    return std::min(last_ + GatherInterval, first_ + GatherLimit);
}

void TNameGatherer::Tick(Clock::time_point now,
                         const std::function<bool(const std::vector<std::string>&)>& deliver) {
    const auto due = NextTick();
    if (!due || now < *due) return;
    std::vector<std::string> batch = std::move(names_);
    names_.clear();
    if (deliver(batch)) return;
    // Kept for the next try; names that came meanwhile (deliver may run a modal message) follow.
    batch.insert(batch.end(), names_.begin(), names_.end());
    names_ = std::move(batch);
    first_ = last_ = now;
}

namespace {
bool deliverNow(const std::vector<std::string>& names, FormCommands::FormHost& host);
}  // namespace

bool Deliver(const std::vector<std::string>& names, FormCommands::FormHost& host) {
    // Names that made something throw are dropped with a message, not tried again.
    bool taken = true;
    FormCommands::Guarded(host, [&] { taken = deliverNow(names, host); });
    return taken;
}

TNameArrivals::TNameArrivals(HandOverTarget& timers, FormCommands::FormHost& host, std::function<bool()> serving,
                             Now now)
    : timers_(timers), host_(host), serving_(std::move(serving)), now_(std::move(now)) {}

void TNameArrivals::Arrived(const std::vector<std::string>& names) {
    gatherer_.Arrived(names, now_());
    arm();
}

void TNameArrivals::arm() {
    const auto next = gatherer_.NextTick();
    if (!next || armed_) return;
    armed_ = true;
    // A millisecond on: a timer that fires at the due time to the millisecond is not early.
    const auto wait = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(*next - now_()));
    timers_.PostAfter(wait + std::chrono::milliseconds(1), [this] { tick(); });
}

void TNameArrivals::tick() {
    armed_ = false;
    if (serving_ && !serving_()) return;  // closed: names that come now start nothing
    gatherer_.Tick(now_(), [this](const std::vector<std::string>& names) { return Deliver(names, host_); });
    arm();
}

namespace {

bool deliverNow(const std::vector<std::string>& names, FormCommands::FormHost& host) {
    if (names.empty()) return true;
    const bool oneChecksumFile = names.size() == 1 && FormFiles::IsChecksumFile(names[0]);
    switch (Decide(host.Run().CurrentRunState(), oneChecksumFile)) {
    case Action::Open:
        FormCommands::OpenNamed(names, host);
        return true;
    case Action::Append:
        if (host.Run().AppendToRun(FolderFiles::Expand(names))) {
            host.ListGrew(host.Run().FileList().Size());
            return true;
        }
        // The worker reached its end just now (or the list was replaced): idle again, the
        // names become the list; else they wait.
        if (host.Run().CurrentRunState() == Run::RunState::Idle) {
            FormCommands::OpenNamed(names, host);
            return true;
        }
        return false;
    case Action::Wait:
        break;
    }
    return false;
}

}  // namespace

std::string Encode(const std::vector<std::string>& names) {
    std::string bytes;
    for (const auto& name : names) {
        if (name.empty() || name.find('\0') != std::string::npos) continue;
        bytes += name;
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

bool IsWhole(const std::string& bytes) {
    return bytes == std::string(1, '\0') ||
           (bytes.size() >= 2 && bytes[bytes.size() - 1] == '\0' && bytes[bytes.size() - 2] == '\0');
}

std::optional<std::vector<std::string>> Decode(const std::string& bytes) {
    if (bytes.size() > MaxMessageBytes || !IsWhole(bytes)) return std::nullopt;
    std::vector<std::string> names;
    std::size_t at = 0;
    const std::size_t end = bytes.size() - 1;  // the closing NUL
    while (at < end) {
        const std::size_t nul = bytes.find('\0', at);
        if (nul == at || nul >= end + 1) return std::nullopt;  // an empty name: not our message
        names.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    return names;
}

}  // namespace ArrivingNames
