#pragma once

// Finding and starting the system information tool on Windows, in plain Win32 (see
// win32_client.h for why).

#include <windows.h>
#include <optional>
#include <string>

namespace kinorell::platform::win32 {

/// The string value `subKeyRef` of key `keyName` under `keyRoot`, read into `keyVal`. True when
/// the value was read; `keyVal` is then its text without the one terminating zero byte it may be
/// stored with, or empty for a value that is not a string. False, with `keyVal` empty, when the
/// key or value is missing. The key is opened for reading only.
bool GetKeyValue(HKEY keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& keyVal);

/// The registry's bytes of a value, as the text GetKeyValue gives: without one terminating zero
/// byte.
[[nodiscard]] std::string valueText(const char* bytes, unsigned long count);

/// The system information tool named in the registry under `root` (normally the local machine):
/// the "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO", else "MSINFO32.EXE" in the folder that
/// "MSINFO" of "SOFTWARE\Microsoft\Shared Tools Location" names, if that file exists.
[[nodiscard]] std::optional<std::string> findSystemInformationTool(HKEY root = HKEY_LOCAL_MACHINE);

/// Starts `program` in a normal window, with no command line of its own.
bool startProgram(const std::string& program);

} // namespace kinorell::platform::win32
