#include "RunView.h"

#include <algorithm>

#include "Texts.h"
#include "UnitPubFunctions.h"

namespace RunView {

Shown Merge(std::span<const UnitMd5Main::Update> updates) {
    using Kind = UnitMd5Main::Update::Kind;
    Shown shown;
    for (const UnitMd5Main::Update& u : updates) {
        switch (u.kind) {
        case Kind::Name:
            shown.name = u.text;
            break;
        case Kind::BarMaximum:
            // A bar keeps its position within its maximum, as it would taking the updates one by one.
            shown.barMaximum = UnitMd5Main::BarSteps(u.progress.size);
            if (shown.barPosition) shown.barPosition = std::min(*shown.barPosition, *shown.barMaximum);
            break;
        case Kind::Progress:
            shown.barPosition = UnitMd5Main::BarSteps(u.progress.position);
            shown.progress = u.progress;
            break;
        case Kind::Entry:
            shown.entries.push_back(u.text);
            break;
        case Kind::Place:
            shown.placeText = Texts::PlaceText(u.number, u.count);
            break;
        }
    }
    return shown;
}

std::string ProgressText(const md5ForHtml::Progress& progress) {
    return Texts::ProgressText(UnitPubFunctions::SizeToText(progress.size), UnitPubFunctions::SizeToText(progress.position));
}

}  // namespace RunView
