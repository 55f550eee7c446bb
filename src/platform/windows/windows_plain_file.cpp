// Plain files on Windows: links (reparse points) are opened as themselves with
// FILE_FLAG_OPEN_REPARSE_POINT and refused, as are devices, folders and files with more than one
// name; a new file is written beside the old one and moved over it.
#include "platform/plain_file.h"

#include <windows.h>
#include <string>

namespace kinorell::platform {
namespace {

using Kind = FileOutcome::Kind;

FileOutcome failed(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    FileOutcome outcome{Kind::Failed, length ? QString::fromWCharArray(text, int(length)).trimmed()
                                             : QStringLiteral("Windows error %1").arg(code)};
    LocalFree(text);
    return outcome;
}

/// Whether `handle` is a plain file: on a disk, no link, no folder, one name. Otherwise why not.
FileOutcome checkPlain(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        return {Kind::Refused, QStringLiteral("it is not a regular file")};
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {Kind::Refused, QStringLiteral("it is a symbolic link")};
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {Kind::Refused, QStringLiteral("it is not a regular file")};
    }
    if (info.nNumberOfLinks != 1) {
        return {Kind::Refused, QStringLiteral("it has another name (a hard link)")};
    }
    return {Kind::Done, {}};
}

/// Opens `path` as itself, never through a link, and checks it is a plain file.
HANDLE openPlain(const std::wstring& name, DWORD access, DWORD disposition, FileOutcome& outcome) {
    HANDLE handle = CreateFileW(
        name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder on the way that is not there yet (the first start) means no file, as on Linux.
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        outcome = missing ? FileOutcome{Kind::Missing, {}} : failed(code);
        return INVALID_HANDLE_VALUE;
    }
    outcome = checkPlain(handle);
    if (!outcome.done()) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool writeAll(HANDLE handle, const QByteArray& bytes, FileOutcome& outcome) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : DWORD(left);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
            outcome = failed(GetLastError());
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

FileOutcome readPlainFile(const QString& path, std::int64_t maxSize, QByteArray* contents) {
    FileOutcome outcome;
    HANDLE handle = openPlain(path.toStdWString(), GENERIC_READ, OPEN_EXISTING, outcome);
    if (handle == INVALID_HANDLE_VALUE) {
        return outcome;
    }
    QByteArray bytes;
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (bytes.size() + qsizetype(got) > maxSize) {
            CloseHandle(handle);
            return {Kind::Failed, QStringLiteral("it is larger than %1 bytes").arg(maxSize)};
        }
        bytes.append(buffer, qsizetype(got));
    }
    CloseHandle(handle);
    *contents = std::move(bytes);
    return {Kind::Done, {}};
}

FileOutcome appendToPlainFile(const QString& path, const QByteArray& bytes) {
    FileOutcome outcome;
    HANDLE handle = openPlain(path.toStdWString(), FILE_APPEND_DATA, OPEN_ALWAYS, outcome);
    if (handle == INVALID_HANDLE_VALUE) {
        return outcome;
    }
    const bool written = writeAll(handle, bytes, outcome);
    CloseHandle(handle);
    return written ? FileOutcome{Kind::Done, {}} : outcome;
}

FileOutcome replacePlainFile(const QString& path, const QByteArray& bytes) {
    const std::wstring name = path.toStdWString();
    FileOutcome outcome;
    HANDLE existing = openPlain(name, 0, OPEN_EXISTING, outcome);
    if (existing != INVALID_HANDLE_VALUE) {
        CloseHandle(existing);
    } else if (outcome.kind != Kind::Missing) {
        return outcome;
    }
    const std::wstring temporary = name + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failed(GetLastError());
    }
    const bool written = writeAll(file, bytes, outcome) && FlushFileBuffers(file);
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!written || !MoveFileExW(temporary.c_str(), name.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const FileOutcome why =
            written ? failed(GetLastError()) : (outcome.error.isEmpty() ? failed(code) : outcome);
        DeleteFileW(temporary.c_str());
        return why;
    }
    return {Kind::Done, {}};
}

} // namespace kinorell::platform
