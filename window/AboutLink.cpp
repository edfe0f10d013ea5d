/*
 * Trims the link's caption, returns a message unless it is an http or https address, and otherwise
 * hands it to open, returning a message when open fails.
 */
#include "AboutLink.h"

#include "FormDescription.h"
#include "Texts.h"

namespace FormCommands {

std::optional<std::string> FollowLink(std::string_view caption, const AddressOpener& open) {
    const std::string_view address = FormDescription::Trimmed(caption);
    if (!FormDescription::IsWebAddress(address))
        return std::string(Texts::BadAddressMessage) + std::string(address);
    if (!open(address)) return std::string(Texts::OpenFailedMessage) + std::string(address);
    return std::nullopt;
}

}  // namespace FormCommands
