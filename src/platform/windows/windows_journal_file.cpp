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

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED where{};
    where.Offset = DWORD(std::uint64_t(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    return where;
}

bool writeAtOffset(HANDLE handle, std::int64_t offset, const char* data, std::int64_t size,
                   QString* error) {
    while (size > 0) {
        OVERLAPPED where = at(offset);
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

    std::int64_t readAt(std::int64_t offset, char* data, std::int64_t size,
                        QString* error) override {
        OVERLAPPED where = at(offset);
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD got = 0;
        if (!ReadFile(m_handle, data, chunk, &got, &where)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                return 0;
            }
            setError(error, code);
            return -1;
        }
        return std::int64_t(got);
    }

    [[nodiscard]] std::int64_t size() const override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_handle, &size) ? std::int64_t(size.QuadPart) : -1;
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
        // The name itself, not what a link there leads to.
        HANDLE named =
            CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

    // MoveFileEx moves a name, never what a link at the target leads to; the handle, opened with
    // FILE_SHARE_DELETE, stays valid under the new name.
    bool rename(const QString& from, const QString& to, Replace replace, QString* error) override {
        const std::wstring source = from.toStdWString();
        const std::wstring target = to.toStdWString();
        DWORD flags = MOVEFILE_WRITE_THROUGH;
        if (replace == Replace::Yes) {
            flags |= MOVEFILE_REPLACE_EXISTING;
        }
        if (!MoveFileExW(source.c_str(), target.c_str(), flags)) {
            setError(error, GetLastError());
            return false;
        }
        return true;
    }

private:
    HANDLE m_handle;
    std::int64_t m_end;
};

const QString kNotPlain = QStringLiteral("it is a link or not a regular file of one link");

std::unique_ptr<JournalFile> open(const QString& path, DWORD disposition, bool* lockedElsewhere,
                                  QString* error) {
    const std::wstring name = path.toStdWString();
    // A link is opened as itself, so that it can be refused rather than followed.
    HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setError(error, GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1) {
        if (error) {
            *error = kNotPlain;
        }
        CloseHandle(handle);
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
