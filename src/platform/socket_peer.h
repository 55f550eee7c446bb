#pragma once

#include <QtGlobal>

namespace kinorell::platform {

/// Whether the peer of the connected TCP socket `descriptor` has closed its side, even while
/// bytes it sent before closing still wait unread: the socket layer reports a close only once
/// everything before it has been read, which a reader that holds a peer back never does. It only
/// looks; nothing is read. False when the system cannot tell.
[[nodiscard]] bool peerHasClosed(qintptr descriptor);

} // namespace kinorell::platform
