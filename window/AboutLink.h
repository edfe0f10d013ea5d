// What a click on the About box's link does, written once for every front end; no toolkit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace FormCommands {

// Hands an address to the user's browser (never to a shell); true when it was taken.
using AddressOpener = std::function<bool(std::string_view address)>;

// The link's caption, trimmed, goes to open when it is a web address, and nothing else does.
// Nothing when the address was opened (the box closes); else the message to show, and the
// box stays open.
std::optional<std::string> FollowLink(std::string_view caption, const AddressOpener& open);

}  // namespace FormCommands
