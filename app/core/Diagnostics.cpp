#include "app/core/Diagnostics.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace tapirel {

namespace {

// Read without the lock by DiagnosisEnabled, which only decides whether a
// text is worth building.
std::atomic<DiagnosticSink> g_sink{nullptr};

// Held shared by every call of the sink, exclusively while the sink is
// replaced: replacing it waits for the calls in progress, so that once
// SetDiagnosticSink(nullptr) returns, what the old sink writes to may be
// taken down. Never destroyed: a thread that collects a started program may
// still report while the program's static objects go at exit.
std::shared_mutex& SinkInUse() {
    static auto* lock = new std::shared_mutex;
    return *lock;
}

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) {
    const std::unique_lock<std::shared_mutex> lock(SinkInUse());
    g_sink.store(sink);
}

bool DiagnosisEnabled() { return g_sink.load() != nullptr; }

void Diagnose(DiagnosticTopic topic, std::string_view message) {
    if (g_sink.load() == nullptr) return;
    const std::shared_lock<std::shared_mutex> lock(SinkInUse());
    if (const DiagnosticSink sink = g_sink.load()) sink(topic, message);
}

}  // namespace tapirel
