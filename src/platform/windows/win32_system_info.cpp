#include "platform/windows/win32_system_info.h"

#include <vector>

namespace kinorell::platform::win32 {

std::string valueText(const char* bytes, unsigned long count) {
    if (count > 0 && bytes[count - 1] == '\0') {
        --count;
    }
    return std::string(bytes, count);
}

bool GetKeyValue(HKEY keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& keyVal) {
    keyVal.clear();
    HKEY key = nullptr;
    // Reading is all that is done, so reading is all that is asked for.
    if (RegOpenKeyExA(keyRoot, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<char> buffer(1024);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    const LONG status = RegQueryValueExA(key, subKeyRef.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    if (type == REG_SZ) {
        keyVal = valueText(buffer.data(), size);
    }
    return true;
}

std::optional<std::string> findSystemInformationTool(HKEY root) {
    std::string path;
    if (GetKeyValue(root, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", path) &&
        !path.empty()) {
        return path;
    }
    std::string folder;
    if (GetKeyValue(root, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", folder) &&
        !folder.empty()) {
        const std::string program = folder + "\\MSINFO32.EXE";
        const DWORD attributes = GetFileAttributesA(program.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return program;
        }
    }
    return std::nullopt;
}

bool startProgram(const std::string& program) {
    // A path stored with quotes around it names the same file.
    std::string path = program;
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        path = path.substr(1, path.size() - 2);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // The program is named as the application, not parsed out of a command line, so a path with
    // blanks cannot start something else.
    if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace kinorell::platform::win32
