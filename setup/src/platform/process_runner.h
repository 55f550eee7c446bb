#pragma once

#include "platform/setup_platform.h"

#include <functional>

class QObject;
class QProcess;

namespace kinorell::setup {

/// Starts `process` (program, arguments and environment already set) and reports how it ended
/// through `done`, exactly once and always from the event loop. The process is a child of `owner`
/// and is deleted after it has been reported; its output is discarded so that it can never stall
/// on a full pipe.
void runProcess(QProcess* process, QObject* owner, const std::function<void(CommandResult)>& done);

/// Reports `result` through `done` from the event loop, for a command that was never started.
void reportLater(QObject* owner, const std::function<void(CommandResult)>& done,
                 CommandResult result);

} // namespace kinorell::setup
