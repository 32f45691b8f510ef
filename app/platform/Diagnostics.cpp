#include "app/platform/Diagnostics.h"

namespace tapirel {

namespace {
// Set once at start-up and read on the user-interface thread only.
DiagnosticSink g_sink = nullptr;
}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { g_sink = sink; }

bool DiagnosisEnabled() { return g_sink != nullptr; }

void Diagnose(DiagnosticTopic topic, std::string_view message) {
    if (g_sink != nullptr) g_sink(topic, message);
}

}  // namespace tapirel
