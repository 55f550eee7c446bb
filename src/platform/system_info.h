#pragma once

namespace kinorell::platform {

/// Starts the operating system's system information tool. Returns false when there is none or it
/// could not be started; the caller then says "System Information Is Unavailable At This Time".
bool startSystemInformationTool();

} // namespace kinorell::platform
