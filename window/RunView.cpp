/*
 * Works out what the window shows after a batch of run updates, as if each update had been applied
 * in turn, with later updates of a kind overriding earlier ones. ProgressText words a progress's
 * size and position as sizes for the status panel.
 */
#include "RunView.h"

#include <algorithm>

#include "Texts.h"
#include "Helpers.h"

namespace RunView {

Shown Merge(std::span<const Run::Update> updates) {
    using Kind = Run::Update::Kind;
    Shown shown;
    for (const Run::Update& u : updates) {
        switch (u.kind) {
        case Kind::Name:
            shown.name = u.text;
            break;
        case Kind::BarMaximum:
            // A bar keeps its position within its maximum, as it would taking the updates one by one.
            shown.barMaximum = Run::BarSteps(u.progress.size);
            if (shown.barPosition) shown.barPosition = std::min(*shown.barPosition, *shown.barMaximum);
            break;
        case Kind::Progress:
            shown.barPosition = Run::BarSteps(u.progress.position);
            shown.progress = u.progress;
            break;
        case Kind::Entry:
            // The logged-entry count only grows: the largest number in the batch is kept, whatever
            // order the updates arrive in.
            shown.entriesLogged = std::max(shown.entriesLogged, u.number);
            break;
        case Kind::Place:
            // The place text and its number are set together, so both describe the same update.
            shown.placeText = Texts::PlaceText(u.number, u.count);
            shown.placeNumber = u.number;
            break;
        }
    }
    return shown;
}

std::string ProgressText(const Engine::Progress& progress) {
    return Texts::ProgressText(Helpers::SizeToText(progress.size), Helpers::SizeToText(progress.position));
}

}  // namespace RunView
