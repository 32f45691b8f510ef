#pragma once
// Hears about a started program's early failure without holding up the
// window: the start call returns at once, and a failure that shows only a
// moment later (Wine cannot load the file) is told when it happens.
#include <functional>
#include <memory>
#include <string>

#include "app/core/ProgramStarter.h"

class QObject;

namespace tapirel {

// How often a started program is asked about. A check only reads what the
// backend already knows, so a tenth of a second costs nothing and a failure
// is told no later than that after it happened.
inline constexpr int kStartWatchIntervalMs = 100;

// Asks `program` on a timer owned by `owner` until it has settled, and calls
// `onFailure` once, with the backend's reason, if it failed early. Nothing
// is told once `owner` is gone. A null `program` is ignored.
void WatchStart(QObject* owner, std::unique_ptr<StartedProgram> program,
                std::function<void(const StartFailure& failure)> onFailure);

}  // namespace tapirel
