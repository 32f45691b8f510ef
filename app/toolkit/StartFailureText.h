#pragma once
// How the windows tell why a program did not start: the backends answer
// with a reason (StartFailure), and every French word the user reads about
// it is written here.
#include <QString>

#include "app/core/ProgramStarter.h"

namespace tapirel {

// One French clause that starts in lower case and ends with ".", to follow
// "Impossible de démarrer « ... » : ". Where the user can mend the cause
// (install Wine, make the prefix), it says how.
QString StartFailureText(const StartFailure& failure);

}  // namespace tapirel
