#pragma once

namespace kinorell::platform {

/// A windowed program's way to answer on the command line. On Windows such a program has no
/// console: while this object lives, standard output and error write into the console of the
/// program that started it (a command prompt), unless they already lead somewhere (a file or a
/// pipe). Elsewhere standard output and error are there anyway, and it does nothing.
class ParentConsole {
public:
    ParentConsole();
    // Not trivial on Windows, which lets the console go.
    ~ParentConsole(); // NOLINT(performance-trivially-destructible)
    ParentConsole(const ParentConsole&) = delete;
    ParentConsole& operator=(const ParentConsole&) = delete;

private:
    [[maybe_unused]] bool m_attached = false; ///< used on Windows only
};

} // namespace kinorell::platform
