#include "app/toolkit/DiagnosticLog.h"

#include <QString>

#include "app/core/Diagnostics.h"

// QtInfoMsg as the lowest enabled level: the messages are debug messages, so
// nothing is written unless a logging rule enables the category's debug level.
Q_LOGGING_CATEGORY(lcTapirelStart, "tapirel.start", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTapirelRegistry, "tapirel.registry", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTapirelClock, "tapirel.clock", QtInfoMsg)

namespace tapirel {

namespace {

const QLoggingCategory& CategoryOf(DiagnosticTopic topic) {
    switch (topic) {
        case DiagnosticTopic::ProgramStart:
            return lcTapirelStart();
        case DiagnosticTopic::Registry:
            return lcTapirelRegistry();
        case DiagnosticTopic::Clock:
            break;
    }
    return lcTapirelClock();
}

void WriteToCategory(DiagnosticTopic topic, std::string_view message) {
    const QLoggingCategory& category = CategoryOf(topic);
    if (category.isDebugEnabled()) {
        qCDebug(category).noquote() << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    }
}

}  // namespace

void InstallDiagnosticLog() { SetDiagnosticSink(&WriteToCategory); }

}  // namespace tapirel
