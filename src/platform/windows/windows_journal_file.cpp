// The journal file on Windows: a file handle shared for reading, writing and deletion, written at
// its end through an overlapped position of its own, and locked with LockFileEx, a lock that
// Windows drops when the process ends.
#include "platform/journal_file.h"

#include <windows.h>
#include <string>

namespace kinorell::platform {

namespace {

void setError(QString* error, DWORD code) {
    if (!error) {
        return;
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    *error = length ? QString::fromWCharArray(text, int(length)).trimmed()
                    : QStringLiteral("Windows error %1").arg(code);
    LocalFree(text);
}

bool writeAtOffset(HANDLE handle, std::int64_t offset, const char* data, std::int64_t size,
                   QString* error) {
    while (size > 0) {
        OVERLAPPED where{};
        where.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
        where.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, &where)) {
            setError(error, GetLastError());
            return false;
        }
        if (written == 0) {
            setError(error, ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

class WindowsJournalFile final : public JournalFile {
public:
    WindowsJournalFile(HANDLE handle, std::int64_t end)
        : m_handle(handle)
        , m_end(end) {}
    ~WindowsJournalFile() override { CloseHandle(m_handle); }
    WindowsJournalFile(const WindowsJournalFile&) = delete;
    WindowsJournalFile& operator=(const WindowsJournalFile&) = delete;

    bool append(const char* data, std::int64_t size, QString* error) override {
        if (!writeAtOffset(m_handle, m_end, data, size, error)) {
            return false;
        }
        m_end += size;
        return true;
    }

    bool writeAt(std::int64_t offset, const char* data, std::int64_t size,
                 QString* error) override {
        return writeAtOffset(m_handle, offset, data, size, error);
    }

    bool truncate(std::int64_t size, QString* error) override {
        FILE_END_OF_FILE_INFO info{};
        info.EndOfFile.QuadPart = size;
        if (!SetFileInformationByHandle(m_handle, FileEndOfFileInfo, &info, sizeof info)) {
            setError(error, GetLastError());
            return false;
        }
        return true;
    }

    bool sync(QString* error) override {
        if (!FlushFileBuffers(m_handle)) {
            setError(error, GetLastError());
            return false;
        }
        return true;
    }

    // NTFS keeps a file's name with its metadata, which FlushFileBuffers has written.
    bool syncName(const QString&, QString*) override { return true; }

    [[nodiscard]] bool isAt(const QString& path) const override {
        const std::wstring name = path.toStdWString();
        HANDLE named =
            CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (named == INVALID_HANDLE_VALUE) {
            return false;
        }
        BY_HANDLE_FILE_INFORMATION a{};
        BY_HANDLE_FILE_INFORMATION b{};
        const bool same =
            GetFileInformationByHandle(m_handle, &a) && GetFileInformationByHandle(named, &b) &&
            a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
            a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
        CloseHandle(named);
        return same;
    }

private:
    HANDLE m_handle;
    std::int64_t m_end;
};

std::unique_ptr<JournalFile> open(const QString& path, DWORD disposition, bool* lockedElsewhere,
                                  QString* error) {
    const std::wstring name = path.toStdWString();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setError(error, GetLastError());
        return nullptr;
    }
    // One byte far past any real end is locked: Windows locks bar reads through other handles,
    // and the bytes themselves must stay readable.
    OVERLAPPED farAway{};
    farAway.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &farAway)) {
        const DWORD code = GetLastError();
        if (lockedElsewhere) {
            *lockedElsewhere = code == ERROR_LOCK_VIOLATION;
        }
        setError(error, code);
        CloseHandle(handle);
        return nullptr;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(handle, &size);
    return std::make_unique<WindowsJournalFile>(handle, size.QuadPart);
}

} // namespace

std::unique_ptr<JournalFile> JournalFile::createNew(const QString& path, QString* error) {
    return open(path, CREATE_NEW, nullptr, error);
}

std::unique_ptr<JournalFile> JournalFile::openExisting(const QString& path, bool* lockedElsewhere,
                                                       QString* error) {
    if (lockedElsewhere) {
        *lockedElsewhere = false;
    }
    return open(path, OPEN_EXISTING, lockedElsewhere, error);
}

} // namespace kinorell::platform
