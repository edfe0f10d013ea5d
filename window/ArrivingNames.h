// Names another start of the program hands to the running window (a file manager starts the
// program once per selected file): gathered while they keep coming, then one list. The
// transport (a local socket, WM_COPYDATA) belongs to each front end; no toolkit here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DigestRun.h"
#include "FormCommands.h"
#include "HandOver.h"

namespace ArrivingNames {

using Clock = std::chrono::steady_clock;

// Names that arrive less than this apart belong to one list; a batch waits at most
// GatherLimit after its first names, however many keep coming.
inline constexpr std::chrono::milliseconds GatherInterval{400};
inline constexpr std::chrono::milliseconds GatherLimit{3000};

// What a gathered batch becomes in the run's state.
enum class Action {
    Open,    // idle: the names become the list and run (one checksum file is verified)
    Append,  // a run over names goes on: they join its list at the end, in order
    Wait,    // a stop or a verify run is under way: the batch waits and is tried again
};
Action Decide(Run::RunState state, bool oneChecksumFile);

class TNameGatherer {
public:
    // Names arrived at now (the order of arrival is kept).
    void Arrived(const std::vector<std::string>& names, Clock::time_point now);
    // When Tick should run next; nothing when no names wait.
    std::optional<Clock::time_point> NextTick() const;
    // Hands the batch to deliver once it is due; deliver returns false when the names must
    // wait, and they stay, before any that arrive later, to be tried again an interval on.
    void Tick(Clock::time_point now, const std::function<bool(const std::vector<std::string>&)>& deliver);

private:
    std::vector<std::string> names_;
    Clock::time_point first_{};
    Clock::time_point last_{};
};

// Carries out the decision for a batch in the run's current state; false: the batch waits.
bool Deliver(const std::vector<std::string>& names, FormCommands::FormHost& host);

// The window's side of the names: gathered as they arrive, delivered (Deliver) once due, the
// next look at them set on the window's timer (HandOverTarget::PostAfter). A front end only
// carries each start's names here; one timer at a time is set, however many names come.
class TNameArrivals {
public:
    using Now = std::function<Clock::time_point()>;
    // serving: whether the window still takes names (a closed window starts nothing); none:
    // always. now: the clock (tests give their own).
    TNameArrivals(HandOverTarget& timers, FormCommands::FormHost& host, std::function<bool()> serving = {},
                  Now now = &Clock::now);
    void Arrived(const std::vector<std::string>& names);
    // The target dropped the functions it was to run later (the window is going): none is set.
    void TimersDropped() { armed_ = false; }

private:
    void arm();
    void tick();
    HandOverTarget& timers_;
    FormCommands::FormHost& host_;
    std::function<bool()> serving_;
    Now now_;
    TNameGatherer gatherer_;
    bool armed_ = false;
};

// The names as one message between two starts of the program: each name's bytes and a NUL
// (no name holds one), and a second NUL at the end. Decode refuses anything else, and more
// than MaxMessageBytes.
inline constexpr std::size_t MaxMessageBytes = std::size_t{64} << 20;
std::string Encode(const std::vector<std::string>& names);
std::optional<std::vector<std::string>> Decode(const std::string& bytes);
// A message is whole once it ends in its closing NUL (a name's NUL and the closing one).
bool IsWhole(const std::string& bytes);

}  // namespace ArrivingNames
