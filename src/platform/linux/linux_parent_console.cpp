#include "platform/parent_console.h"

namespace kinorell::platform {

// A program started from a terminal writes into it: nothing to do.
ParentConsole::ParentConsole() = default;
ParentConsole::~ParentConsole() = default;

} // namespace kinorell::platform
