// A Windows process that Kinorell's Windows layer takes for the game client: a top-level window of
// class "TibiaClient" and the four login host entries of one client build at that build's fixed
// addresses. Those addresses come from a data section that the linker places at 0x515000 in an
// image based at 0x400000, as the game client's own image is.
//
//   fake_client_win.exe [build 1-4] [entry 1 host name]
//
// It prints "ready" once its window exists and ends when the window is closed (WM_CLOSE).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

constexpr std::uintptr_t kHostsBase = 0x515000;
constexpr std::uint32_t kEntries[5][5] = {
    {0, 0, 0, 0, 0},
    {0, 0x5151D8, 0x515248, 0x515168, 0x5150F8},
    {0, 0x519CF8, 0x519D68, 0x519DD8, 0x519E48},
    {0, 0x51B7C0, 0x51B830, 0x51B8A0, 0x51B910},
    {0, 0x51DE08, 0x51DE78, 0x51DEE8, 0x51DF58},
};
const char* const kBuiltInNames[5] = {"", "server.tibia.com", "server2.tibia.com",
                                      "tibia1.cipsoft.com", "tibia2.cipsoft.com"};

} // namespace

// Every build's entries lie in 0x5150F8..0x51DFC8; a non-zero first byte keeps the section in the
// file as initialised data.
__attribute__((section(".hosts"), used)) volatile char g_hosts[0x9000] = {1};

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void put(std::uint32_t address, const char* name) {
    volatile char* entry = g_hosts + (address - kHostsBase);
    const std::size_t length = std::strlen(name);
    for (std::size_t i = 0; i < 0x70; ++i) {
        entry[i] = i < length ? name[i] : '\0';
    }
}

} // namespace

int main(int argc, char** argv) {
    if (reinterpret_cast<std::uintptr_t>(g_hosts) != kHostsBase) {
        std::printf("hosts at %p, not at 0x%lx\n", static_cast<void*>(const_cast<char*>(g_hosts)),
                    static_cast<unsigned long>(kHostsBase));
        return 3;
    }
    const int build = argc > 1 ? std::atoi(argv[1]) : 4;
    if (build < 1 || build > 4) {
        std::printf("build must be 1 to 4\n");
        return 2;
    }
    for (int e = 1; e <= 4; ++e) {
        put(kEntries[build][e], e == 1 && argc > 2 ? argv[2] : kBuiltInNames[e]);
    }

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TibiaClient";
    if (!RegisterClassA(&windowClass)) {
        std::printf("RegisterClass failed: %lu\n", GetLastError());
        return 1;
    }
    HWND window = CreateWindowExA(0, "TibiaClient", "Fake client", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                  100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        std::printf("CreateWindow failed: %lu\n", GetLastError());
        return 1;
    }
    std::printf("ready build %d\n", build);
    std::fflush(stdout);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
