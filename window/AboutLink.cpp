#include "AboutLink.h"

#include "FormDescription.h"

namespace FormCommands {

std::optional<std::string> FollowLink(std::string_view caption, const AddressOpener& open) {
    const std::string_view address = FormDescription::Trimmed(caption);
    if (!FormDescription::IsWebAddress(address))
        return std::string(FormDescription::BadAddressMessage) + std::string(address);
    if (!open(address)) return std::string(FormDescription::OpenFailedMessage) + std::string(address);
    return std::nullopt;
}

}  // namespace FormCommands
