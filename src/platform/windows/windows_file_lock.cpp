// The lock on Windows: LockFileEx on a handle kept open; Windows drops it when the process ends.
#include "platform/file_lock.h"

#include <windows.h>
#include <string>

namespace kinorell::platform {
namespace {

QString systemError(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString error = length ? QString::fromWCharArray(text, int(length)).trimmed()
                                 : QStringLiteral("Windows error %1").arg(code);
    LocalFree(text);
    return error;
}

class WindowsFileLock final : public FileLock {
public:
    explicit WindowsFileLock(HANDLE handle)
        : m_handle(handle) {}
    ~WindowsFileLock() override { CloseHandle(m_handle); }
    WindowsFileLock(const WindowsFileLock&) = delete;
    WindowsFileLock& operator=(const WindowsFileLock&) = delete;

private:
    HANDLE m_handle;
};

} // namespace

FileLock::Result FileLock::acquire(const QString& path, std::unique_ptr<FileLock>* lock,
                                   QString* error) {
    const std::wstring name = path.toStdWString();
    // A reparse point (a link) is opened as itself and then refused, never followed.
    HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = systemError(GetLastError());
        return Result::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        *error = QStringLiteral("it is not a regular file");
        CloseHandle(handle);
        return Result::Failed;
    }
    OVERLAPPED first{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        if (code == ERROR_LOCK_VIOLATION) {
            return Result::HeldElsewhere;
        }
        *error = systemError(code);
        return Result::Failed;
    }
    *lock = std::make_unique<WindowsFileLock>(handle);
    return Result::Locked;
}

} // namespace kinorell::platform
