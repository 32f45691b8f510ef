#pragma once
// What the backends know when a message box can only summarise: the D-Bus
// error name, the errno value, Wine's exit status. Written nowhere unless the
// program installs a sink (app/toolkit/DiagnosticLog, which hands each topic to a Qt
// logging category that is off unless QT_LOGGING_RULES turns it on): the
// backends are standard C++ and must not depend on how it is shown.
#include <string_view>

namespace tapirel {

enum class DiagnosticTopic {
    ProgramStart,  // starting a program, Wine and its prefix
    Registry,      // the registry reads of the System Information lookup
    Clock,         // reading and setting the system clock
};

// Called from any thread (a started program's end is reported from the
// thread that waits for it), so a sink must be safe to call concurrently. A
// sink must not call SetDiagnosticSink, which would wait for it.
using DiagnosticSink = void (*)(DiagnosticTopic topic, std::string_view message);

// Replaces the sink; nullptr turns diagnosis off (the default). Returns once
// no call of the old sink is in progress, so that whatever the old sink
// writes to may be taken down then, while other threads still report.
void SetDiagnosticSink(DiagnosticSink sink);
// True when a sink listens, so a backend builds a costly text only then.
bool DiagnosisEnabled();
void Diagnose(DiagnosticTopic topic, std::string_view message);

}  // namespace tapirel
