#include "platform/windows/win32_client.h"

namespace kinorell::platform::win32 {

namespace {

LPVOID addressOf(std::uint32_t address) {
    return reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(address));
}

} // namespace

DWORD findClientProcessId() {
    HWND window = FindWindowA("tibiaclient", nullptr);
    if (!window) {
        return 0;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

std::unique_ptr<ProcessMemory> ProcessMemory::open(DWORD processId, DWORD* error) {
    if (processId == 0) {
        if (error) {
            *error = ERROR_INVALID_PARAMETER;
        }
        return nullptr;
    }
    HANDLE handle = OpenProcess(kClientAccess, FALSE, processId);
    if (!handle) {
        if (error) {
            *error = GetLastError();
        }
        return nullptr;
    }
    return std::unique_ptr<ProcessMemory>(new ProcessMemory(handle));
}

ProcessMemory::~ProcessMemory() {
    CloseHandle(m_handle);
}

std::size_t ProcessMemory::read(std::uint32_t address, void* out, std::size_t size) {
    SIZE_T done = 0;
    const BOOL succeeded =
        size != 0 && ReadProcessMemory(m_handle, addressOf(address), out, size, &done);
    return finishTransfer(succeeded, done, size);
}

std::size_t ProcessMemory::write(std::uint32_t address, const void* bytes, std::size_t size) {
    SIZE_T done = 0;
    const BOOL succeeded =
        size != 0 && WriteProcessMemory(m_handle, addressOf(address), bytes, size, &done);
    return finishTransfer(succeeded, done, size);
}

std::size_t ProcessMemory::finishTransfer(BOOL succeeded, SIZE_T done, std::size_t size) {
    if (size == 0 || !succeeded || done != size) {
        m_lastError = size == 0 ? ERROR_INVALID_PARAMETER : GetLastError();
        if (m_lastError == 0) {
            m_lastError = ERROR_PARTIAL_COPY;
        }
        return 0;
    }
    m_lastError = 0;
    return size;
}

std::string errorText(DWORD error) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? std::string(buffer, length) : std::string();
    if (buffer) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "error " + std::to_string(error);
    }
    return text;
}

} // namespace kinorell::platform::win32
