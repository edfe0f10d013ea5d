// What a piece of the run's updates leaves on screen, worked out once for both front ends:
// each carries out the result with its own controls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "UpdateQueue.h"

namespace RunView {

// Only what a piece leaves behind is ever painted: the last name, the bar as the last update
// left it, the last status texts, and every entry, in order.
struct Shown {
    std::optional<std::string_view> name;          // the file box (views into the piece)
    std::optional<std::int64_t> barMaximum;        // in steps of the bar
    std::optional<std::int64_t> barPosition;       // in steps; within a maximum that followed it
    std::optional<Engine::Progress> progress;  // the last position reported, with its file's size
    std::optional<std::string> placeText;          // the place panel ("3/10")
    std::size_t placeNumber = 0;                   // its file's number (0: no place in the piece)
    std::size_t entriesLogged = 0;                 // the log reaches this many entries of the record (0: no entry in the piece)
};

Shown Merge(std::span<const Run::Update> updates);

// The progress panel's text: the file's size, "->>", the position.
std::string ProgressText(const Engine::Progress& progress);

}  // namespace RunView
