#include "platform/socket_peer.h"

#include <poll.h>

namespace kinorell::platform {

bool peerHasClosed(qintptr descriptor) {
    if (descriptor < 0) {
        return false;
    }
    // POLLRDHUP comes with the peer's close, however much unread data is ahead of it.
    pollfd entry{.fd = static_cast<int>(descriptor), .events = POLLRDHUP, .revents = 0};
    if (::poll(&entry, 1, 0) <= 0) {
        return false;
    }
    return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace kinorell::platform
