#include "platform/port_holder.h"

namespace kinorell::platform {

std::optional<QString> tcpPortHolder(const QString&, std::uint16_t, const QString&) {
    // The box says the port is taken; naming its holder is left to the Linux side for now.
    return std::nullopt;
}

} // namespace kinorell::platform
