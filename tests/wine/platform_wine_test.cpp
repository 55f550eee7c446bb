// The Windows platform layer (src/platform/windows/win32_*.cpp) against real Windows processes,
// run under Wine: finding the client by its window class, reading and writing its login host
// entries, the rights the handle carries, the registry look-up of the system information tool,
// and the asynchronous key state.
//
//   platform_wine_test.exe <fake_client_win.exe>
//
// Prints one line per check ("ok - ..." / "FAILED - ...") and exits non-zero if any failed.
#include "core/client_builds.h"
#include "platform/windows/win32_client.h"
#include "platform/windows/win32_keys.h"
#include "platform/windows/win32_system_info.h"

#include <windows.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace kinorell::platform::win32;
using kinorell::ClientBuild;
using kinorell::kClientBuilds;

namespace {

int g_failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = {}) {
    std::printf("%s - %s%s%s\n", ok ? "ok" : "FAILED", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++g_failures;
    }
}

/// The fake client, started and ended by the test.
class FakeClient {
public:
    FakeClient(const std::string& program, int build) {
        std::string commandLine = "\"" + program + "\" " + std::to_string(build);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &m_process) != 0;
    }
    ~FakeClient() { stop(); }
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;

    /// Waits until the window can be found by its class; the id of the process found then.
    DWORD waitForWindow() {
        for (int i = 0; m_started && i < 200; ++i) {
            if (const DWORD id = findClientProcessId(); id != 0) {
                return id;
            }
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) {
                break; // it ended before its window came
            }
        }
        return 0;
    }

    [[nodiscard]] DWORD processId() const { return m_process.dwProcessId; }

    /// Closes its window and waits for the process to end.
    void stop() {
        if (!m_started) {
            return;
        }
        if (HWND window = FindWindowA("tibiaclient", nullptr)) {
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        if (WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
        m_started = false;
    }

private:
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

std::string entryAt(ProcessMemory& memory, std::uint32_t address, std::size_t size) {
    std::array<char, 19> bytes{};
    if (memory.read(address, bytes.data(), size) != size) {
        return "<unreadable>";
    }
    return std::string(bytes.data(), size);
}

void testClientProcesses(const std::string& fakeClient) {
    check(findClientProcessId() == 0, "no client window: no process id");
    DWORD error = 0;
    check(!ProcessMemory::open(0, &error), "opening process 0 is refused");

    const std::string replacement("localhost\0\0\0\0\0\0\0\0\0\0", 19);
    for (int build = 1; build < static_cast<int>(kClientBuilds.size()); ++build) {
        const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
        const std::string name = "build " + std::to_string(build) + ": ";
        FakeClient client(fakeClient, build);
        const DWORD found = client.waitForWindow();
        check(found != 0 && found == client.processId(), name + "the window's process is found",
              std::to_string(found) + " vs " + std::to_string(client.processId()));

        HANDLE handle = nullptr;
        {
            error = 0;
            auto memory = ProcessMemory::open(found, &error);
            check(memory != nullptr, name + "opened with the least rights", errorText(error));
            if (!memory) {
                continue;
            }
            handle = memory->handle();
            check(entryAt(*memory, row[1], 16) == "server.tibia.com",
                  name + "entry 1 holds the first built-in name");
            // Only the rights asked for: not, for example, the right to end the process.
            check(!TerminateProcess(memory->handle(), 7) && GetLastError() == ERROR_ACCESS_DENIED,
                  name + "the handle cannot terminate the client");

            bool written = true;
            for (int e = 1; e <= row.entryCount; ++e) {
                written = memory->write(row[e], replacement.data(), 19) == 19 && written;
            }
            check(written, name + "the entries are written", errorText(memory->lastError()));

            auto second = ProcessMemory::open(found);
            bool redirected = second != nullptr;
            for (int e = 1; second && e <= row.entryCount; ++e) {
                redirected = redirected && entryAt(*second, row[e], 19) == replacement;
            }
            check(redirected, name + "a second handle reads the loopback name and ten zero bytes");

            check(memory->read(0x10, nullptr, 0) == 0, name + "an empty read transfers nothing");
            std::array<char, 16> bytes{};
            const std::size_t unmapped = memory->read(0x10, bytes.data(), bytes.size());
            const DWORD unmappedError = memory->lastError();
            check(unmapped == 0 && unmappedError != 0,
                  name + "a read of unmapped memory transfers nothing and keeps the error",
                  std::to_string(unmapped) + " bytes, error " + std::to_string(unmappedError));

            client.stop();
            check(memory->read(row[1], bytes.data(), bytes.size()) == 0,
                  name + "nothing is read from a client that has ended");
            check(findClientProcessId() == 0, name + "no window once the client has ended");
        }
        DWORD flags = 0;
        check(!GetHandleInformation(handle, &flags) && GetLastError() == ERROR_INVALID_HANDLE,
              name + "the handle is closed with its owner");
    }
}

void setValue(HKEY key, const char* name, DWORD type, const void* bytes, DWORD size) {
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
}

void testRegistry() {
    const char* kKey = "Software\\KinorellWineTest";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        check(false, "create a test key");
        return;
    }
    setValue(key, "terminated", REG_SZ, "C:\\tools\\info.exe", 18); // with its zero byte
    setValue(key, "unterminated", REG_SZ, "C:\\tools", 8);
    const DWORD number = 42;
    setValue(key, "number", REG_DWORD, &number, sizeof number);
    setValue(key, "empty", REG_SZ, "", 0);
    RegCloseKey(key);

    struct Case {
        const char* key;
        const char* value;
        bool read;
        std::string text;
    };
    const Case cases[] = {
        {kKey, "terminated", true, "C:\\tools\\info.exe"},
        {kKey, "unterminated", true, "C:\\tools"},
        {kKey, "number", true, ""},
        {kKey, "empty", true, ""},
        {kKey, "missing", false, ""},
        {"Software\\KinorellWineTest\\NoSuchKey", "terminated", false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        const bool read = GetKeyValue(HKEY_CURRENT_USER, c.key, c.value, text);
        check(read == c.read && text == c.text, std::string("GetKeyValue ") + c.value,
              "read " + std::to_string(read) + ", \"" + text + "\"");
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
}

void testSystemInformationTool() {
    // The look-up under a root of the test's own (the current user), so the machine's own
    // registry is neither read nor changed.
    const char* kPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    const char* kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
    RegDeleteTreeA(HKEY_CURRENT_USER, kPathKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kLocationKey);
    check(!findSystemInformationTool(HKEY_CURRENT_USER), "no registry values: no tool");

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "kinorell-msinfo";
    CreateDirectoryA(folder.c_str(), nullptr);
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kLocationKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    setValue(key, "MSINFO", REG_SZ, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    check(!findSystemInformationTool(HKEY_CURRENT_USER),
          "location value but no MSINFO32.EXE there: no tool");

    const std::string program = folder + "\\MSINFO32.EXE";
    HANDLE file =
        CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    const auto located = findSystemInformationTool(HKEY_CURRENT_USER);
    check(located && *located == program, "location value and MSINFO32.EXE: that file",
          located ? *located : "none");

    RegCreateKeyExA(HKEY_CURRENT_USER, kPathKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    const std::string path = "C:\\windows\\system32\\msinfo32.exe";
    setValue(key, "PATH", REG_SZ, path.c_str(), static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    const auto named = findSystemInformationTool(HKEY_CURRENT_USER);
    check(named && *named == path, "the PATH value comes first", named ? *named : "none");

    check(!startProgram(folder + "\\missing.exe"), "starting a missing program fails");

    RegDeleteTreeA(HKEY_CURRENT_USER, kPathKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kLocationKey);
    DeleteFileA(program.c_str());
    RemoveDirectoryA(folder.c_str());
}

void key(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
    Sleep(50);
}

void testKeys() {
    // Drain whatever "pressed since the last query" the start-up left.
    (void)asyncKeyPressed(kVirtualKeyPageUp);
    (void)asyncKeyPressed(kVirtualKeyPageDown);
    check(!asyncKeyPressed(kVirtualKeyPageUp) && !asyncKeyPressed(kVirtualKeyPageDown),
          "no key pressed");

    key(kVirtualKeyPageUp, true);
    check(asyncKeyPressed(kVirtualKeyPageUp), "Page Up held is pressed");
    check(!asyncKeyPressed(kVirtualKeyPageDown), "Page Down is not");
    key(kVirtualKeyPageUp, false);
    (void)asyncKeyPressed(kVirtualKeyPageUp);
    check(!asyncKeyPressed(kVirtualKeyPageUp), "Page Up released is not pressed");

    key(kVirtualKeyPageDown, true);
    key(kVirtualKeyPageDown, false);
    check(asyncKeyPressed(kVirtualKeyPageDown), "a tap of Page Down between two polls counts");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: platform_wine_test <fake_client_win.exe>\n");
        return 2;
    }
    testRegistry();
    testSystemInformationTool();
    testKeys();
    testClientProcesses(argv[1]);
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
