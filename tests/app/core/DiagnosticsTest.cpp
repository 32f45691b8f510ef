// The diagnosis seam is called from the threads that collect started
// programs while the window thread may be taking the program down: removing
// the sink must not leave a call of it running into what it writes to.
#include "app/core/Diagnostics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace tapirel {
namespace {

// Far beyond what a thread takes to get going, however loaded the machine:
// only a fault gets there, and the test then fails instead of hanging.
constexpr auto kLimit = std::chrono::seconds(60);

// A sink call that stays in progress until the test lets it end.
struct HeldCall {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool left = false;
};
HeldCall* g_held = nullptr;

void HoldingSink(DiagnosticTopic, std::string_view) {
    std::unique_lock<std::mutex> lock(g_held->mutex);
    g_held->entered = true;
    g_held->changed.notify_all();
    g_held->changed.wait_for(lock, kLimit, [] { return g_held->released; });
    g_held->left = true;
}

TEST(DiagnosticSink, RemovingItWaitsForTheCallsInProgress) {
    HeldCall held;
    g_held = &held;
    SetDiagnosticSink(&HoldingSink);
    std::thread reporter([] { Diagnose(DiagnosticTopic::ProgramStart, "process 42 ended: exit status 0"); });
    bool entered = false;
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        entered = held.changed.wait_for(lock, kLimit, [&held] { return held.entered; });
    }

    std::atomic<bool> removed{false};
    bool sinkDoneWhenRemoved = false;
    std::thread remover([&] {
        SetDiagnosticSink(nullptr);
        {
            const std::lock_guard<std::mutex> lock(held.mutex);
            sinkDoneWhenRemoved = held.left;
        }
        removed = true;
    });
    // Time for a removal that does not wait to return: it has nothing else to do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (entered && !removed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool removedWhileHeld = removed;
    {
        const std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    remover.join();
    reporter.join();
    g_held = nullptr;

    ASSERT_TRUE(entered) << "the sink was never called";
    EXPECT_FALSE(removedWhileHeld) << "SetDiagnosticSink(nullptr) returned while the sink was being called";
    EXPECT_TRUE(sinkDoneWhenRemoved);
    EXPECT_FALSE(DiagnosisEnabled());
}

}  // namespace
}  // namespace tapirel
