#pragma once

// The game client on Windows, in plain Win32 and the standard library so that it can be built and
// tested on its own (cross-compiled, under Wine); windows_client_process.cpp wraps it for Qt.

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kinorell::platform::win32 {

/// The rights Kinorell needs on the client: read and write its memory. Nothing more is asked for
/// (not the full access mask), so a client running under another account or with raised
/// integrity is refused only for what is really needed.
inline constexpr DWORD kClientAccess =
    PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION | PROCESS_QUERY_INFORMATION;

/// The process owning a top-level window of class "tibiaclient" (matched without regard to case,
/// any title); 0 when there is none.
[[nodiscard]] DWORD findClientProcessId();

/// An open handle to the client process, closed when this goes.
class ProcessMemory {
public:
    /// Opens `processId` with kClientAccess, not inheritable; null when the system refuses.
    /// `error` (if given) receives GetLastError() of a refusal.
    static std::unique_ptr<ProcessMemory> open(DWORD processId, DWORD* error = nullptr);

    ~ProcessMemory();
    ProcessMemory(const ProcessMemory&) = delete;
    ProcessMemory& operator=(const ProcessMemory&) = delete;

    /// Returns the count transferred: `size`, or 0 on failure (see lastError()).
    std::size_t read(std::uint32_t address, void* out, std::size_t size);
    std::size_t write(std::uint32_t address, const void* bytes, std::size_t size);

    /// GetLastError() of the last failed transfer; 0 after a success.
    [[nodiscard]] DWORD lastError() const { return m_lastError; }
    [[nodiscard]] HANDLE handle() const { return m_handle; }

private:
    explicit ProcessMemory(HANDLE handle)
        : m_handle(handle) {}

    /// How a transfer of `size` bytes ended: `size` when all of them moved, else 0 with the reason
    /// kept for lastError().
    std::size_t finishTransfer(BOOL succeeded, SIZE_T done, std::size_t size);

    HANDLE m_handle;
    DWORD m_lastError = 0;
};

/// The system's text for an error code, without the trailing line break.
[[nodiscard]] std::string errorText(DWORD error);

} // namespace kinorell::platform::win32
