// A Windows process that Kinorell's Windows layer takes for the game client: a top-level window of
// class "TibiaClient" and the login host entries of one client build at that build's fixed
// addresses. Those addresses come from a data section that the linker places at 0x515000 in an
// image based at 0x400000, as the game client's own image is; it reaches to 0x5F0000, past the
// entries of the last build.
//
//   fake_client_win.exe [BUILD] [ENTRY1] [--server HOST:PORT]
//
//   BUILD    the client build, 1 to 7 (default 4); 5, 6 and 7 keep a port after each host name
//   ENTRY1   the host name entry 1 holds instead of the built-in one
//   --server every entry names HOST and, for builds 5 to 7, PORT, as an IP changer leaves them
//
// It prints "ready build N" once its window exists. Lines on stdin: "entries" prints each entry
// as the client would read it ("entry 1: HOST" or "entry 1: HOST:PORT"); "quit" ends it, and so
// does closing its window (WM_CLOSE). The end of the input only ends the reading: a process started
// with no input of its own stays until its window is closed.
#include "core/client_builds.h"

#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kinorell::ClientBuild;
using kinorell::kClientBuilds;

constexpr std::uintptr_t kHostsBase = 0x515000;
constexpr std::uintptr_t kHostsEnd = 0x5F0000;

// The built-in login hosts a fresh client keeps, entry by entry; the fifth entry (builds 5 to 7)
// is the test server, reached on its own port.
const char* const kBuiltInNames[5] = {"server.tibia.com", "server2.tibia.com", "tibia1.cipsoft.com",
                                      "tibia2.cipsoft.com", "test.tibia.com"};
constexpr std::uint32_t kGamePort = 7171;
constexpr std::uint32_t kTestServerPort = 7172;

} // namespace

// Every build's entries lie in 0x5150F8..0x5EFE00; a non-zero first byte keeps the section in the
// file as initialised data.
__attribute__((section(".hosts"), used)) volatile char g_hosts[kHostsEnd - kHostsBase] = {1};

namespace {

volatile char* entryAt(std::uint32_t address) {
    return g_hosts + (address - kHostsBase);
}

void put(const ClientBuild& build, std::uint32_t address, const std::string& host,
         std::uint32_t port) {
    volatile char* entry = entryAt(address);
    for (std::size_t i = 0; i < kinorell::kEntrySpacing; ++i) {
        entry[i] = i < host.size() ? host[i] : '\0';
    }
    if (build.hasPortField) {
        for (std::size_t i = 0; i < 4; ++i) {
            entry[build.hostFieldSize + i] = static_cast<char>((port >> (8 * i)) & 0xFF);
        }
    }
}

/// Entry `e` as the client reads it: the host name up to its first zero byte, and the port.
std::string entryText(const ClientBuild& build, int e) {
    const volatile char* entry = entryAt(build[e]);
    std::string text;
    for (std::size_t i = 0; i < build.hostFieldSize && entry[i] != '\0'; ++i) {
        text += entry[i];
    }
    if (build.hasPortField) {
        std::uint32_t port = 0;
        for (int i = 3; i >= 0; --i) {
            port = (port << 8) |
                   static_cast<std::uint8_t>(entry[build.hostFieldSize + std::size_t(i)]);
        }
        text += ':';
        text += std::to_string(port);
    }
    return text;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Commands {
    const ClientBuild* build;
    HWND window;
};

/// Reads commands from stdin until "quit" (which closes the window) or the end of the input.
DWORD WINAPI readCommands(LPVOID parameter) {
    const Commands& commands = *static_cast<const Commands*>(parameter);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() &&
               (command.back() == '\n' || command.back() == '\r' || command.back() == ' ')) {
            command.pop_back();
        }
        if (command == "entries") {
            for (int e = 1; e <= commands.build->entryCount; ++e) {
                say("entry " + std::to_string(e) + ": " + entryText(*commands.build, e));
            }
        } else if (command == "quit") {
            PostMessageA(commands.window, WM_CLOSE, 0, 0);
            break;
        } else if (!command.empty()) {
            say("unknown command \"" + command + "\"");
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (reinterpret_cast<std::uintptr_t>(g_hosts) != kHostsBase) {
        std::printf("hosts at %p, not at 0x%lx\n", static_cast<void*>(const_cast<char*>(g_hosts)),
                    static_cast<unsigned long>(kHostsBase));
        return 3;
    }
    int build = 4;
    std::string entry1;
    std::string serverHost;
    std::uint32_t serverPort = 0;
    for (int i = 1, positional = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) {
            const std::string server = argv[++i];
            const std::size_t colon = server.rfind(':');
            serverHost = server.substr(0, colon);
            serverPort = colon == std::string::npos
                             ? 0
                             : static_cast<std::uint32_t>(std::atoi(server.c_str() + colon + 1));
            if (serverHost.empty() || serverPort == 0 || serverPort > 65535) {
                say("--server wants HOST:PORT");
                return 2;
            }
        } else if (positional++ == 0) {
            build = std::atoi(arg.c_str());
        } else {
            entry1 = arg;
        }
    }
    if (!kinorell::isKnownBuild(build)) {
        say("build must be 1 to 7");
        return 2;
    }
    const ClientBuild& row = kClientBuilds[static_cast<std::size_t>(build)];
    for (int e = 1; e <= row.entryCount; ++e) {
        const int builtIn = (e - 1) % 5;
        std::string host = kBuiltInNames[builtIn];
        std::uint32_t port = builtIn == 4 ? kTestServerPort : kGamePort;
        if (!serverHost.empty()) {
            host = serverHost;
            port = serverPort;
        }
        if (e == 1 && !entry1.empty()) {
            host = entry1;
        }
        if (host.size() >= row.hostFieldSize) {
            say("a host name holds at most " + std::to_string(row.hostFieldSize - 1) + " bytes");
            return 2;
        }
        put(row, row[e], host, port);
    }

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TibiaClient";
    if (!RegisterClassA(&windowClass)) {
        say("RegisterClass failed: " + std::to_string(GetLastError()));
        return 1;
    }
    HWND window = CreateWindowExA(0, "TibiaClient", "Fake client", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        say("CreateWindow failed: " + std::to_string(GetLastError()));
        return 1;
    }
    Commands commands{&row, window};
    HANDLE reader = CreateThread(nullptr, 0, readCommands, &commands, 0, nullptr);
    say("ready build " + std::to_string(build));

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The reader may still wait for a line that never comes: the process ends without it.
    if (reader) {
        CloseHandle(reader);
    }
    return 0;
}
