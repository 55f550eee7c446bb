#include "platform/socket_peer.h"

namespace kinorell::platform {

bool peerHasClosed(qintptr) {
    // Winsock tells of a peer's close (FD_CLOSE) only once the data before it has been read, and
    // offers nothing like POLLRDHUP; a held-back client that closes is noticed once it is read
    // again.
    return false;
}

} // namespace kinorell::platform
