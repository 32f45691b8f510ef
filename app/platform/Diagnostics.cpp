#include "app/platform/Diagnostics.h"

#include <atomic>

namespace tapirel {

namespace {
// Atomic: the program start backend reports a program's end from the thread
// that collects it, while the window thread may be reporting too.
std::atomic<DiagnosticSink> g_sink{nullptr};
}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { g_sink.store(sink); }

bool DiagnosisEnabled() { return g_sink.load() != nullptr; }

void Diagnose(DiagnosticTopic topic, std::string_view message) {
    if (const DiagnosticSink sink = g_sink.load()) sink(topic, message);
}

}  // namespace tapirel
