#pragma once
// The backends' diagnosis as Qt logging categories, all off by default:
//   QT_LOGGING_RULES="tapirel.*.debug=true" tapirel-xp
// turns on tapirel.start (program start and Wine), tapirel.registry and
// tapirel.clock.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTapirelStart)
Q_DECLARE_LOGGING_CATEGORY(lcTapirelRegistry)
Q_DECLARE_LOGGING_CATEGORY(lcTapirelClock)

namespace tapirel {

// Hands every diagnosis of the backends to the categories above.
void InstallDiagnosticLog();

}  // namespace tapirel
