#pragma once

// Stands in for a full disk: the process may not write files past a size while it lives. Only
// POSIX systems can set such a limit; elsewhere it is never active and the cases that need it
// skip.

#include <cstdint>

#ifdef __unix__
#include <csignal>
#include <sys/resource.h>
#endif

namespace kinorell::test {

class FileSizeLimit {
public:
#ifdef __unix__
    explicit FileSizeLimit(std::int64_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
#else
    explicit FileSizeLimit(std::int64_t /*limit*/) {}
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool active() const {
        return m_active;
    }

private:
#ifdef __unix__
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
#endif
    bool m_active = false;
};

} // namespace kinorell::test
