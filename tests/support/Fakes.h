#pragma once
// Recording stand-ins for the platform seams: nothing real is started,
// read or changed by a test.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/FileProbe.h"
#include "app/core/PlatformServices.h"
#include "app/core/ProgramStarter.h"
#include "app/core/RegistryApi.h"
#include "app/core/SystemClock.h"

namespace tapirel::testing {

// A started program that has already decided: it fails early with
// `failure` when there is one, otherwise it has settled. `checks` counts the
// calls.
class FakeStartedProgram : public StartedProgram {
public:
    explicit FakeStartedProgram(std::optional<StartFailure> failure, int* checks)
        : failure_(std::move(failure)), checks_(checks) {}
    StartCheck Check() override {
        if (checks_ != nullptr) ++*checks_;
        if (!failure_) return {};
        return {StartState::FailedEarly, *failure_};
    }

private:
    std::optional<StartFailure> failure_;
    int* checks_;
};

// The reason the fake starter gives for a program in its `failing` set.
inline StartFailure FakeStartFailure(const std::string& path) {
    return {StartRefusal::FileMissingInPrefix, path, "/home/essai/.wine", 0, {}, false};
}

class FakeProgramStarter : public ProgramStarter {
public:
    std::unique_ptr<StartedProgram> StartProgram(const std::string& path) override {
        attempts.push_back(path);
        if (failing.count(path) != 0 || failAll)
            throw ProgramStartError(FakeStartFailure(path), "cannot start " + path);
        started.push_back(path);
        const auto early = failingEarly.find(path);
        return std::make_unique<FakeStartedProgram>(
            early != failingEarly.end() ? std::optional<StartFailure>(early->second) : std::nullopt, &checks);
    }
    std::vector<std::string> attempts;  // every call, failed ones included
    std::vector<std::string> started;   // the calls that succeeded
    std::set<std::string> failing;
    bool failAll = false;
    // Programs that start and then fail in their first seconds, with the
    // reason their start tells.
    std::map<std::string, StartFailure> failingEarly;
    int checks = 0;  // how often the started programs were asked about
};

class FakeFileProbe : public FileProbe {
public:
    bool OrdinaryFileExists(const std::string& path) override {
        asked.push_back(path);
        return files.count(path) != 0;
    }
    std::set<std::string> files;
    std::vector<std::string> asked;
};

class FakeClock : public SystemClock {
public:
    LocalDateTime Now() override { return now; }
    // Answers at once, or, with `hold`, only when the test calls Release(),
    // as a time service waiting for the user's authorisation does.
    void SetDate(const CalendarDate& date, NativeWindowId askingWindow, DateChangeReply reply) override {
        setCalls.push_back(date);
        askingWindows.push_back(askingWindow);
        if (hold) {
            held = [this, date, reply] { reply(Decide(date)); };
            return;
        }
        reply(Decide(date));
    }
    // Gives the held change its answer; false when none was waiting.
    bool Release() {
        auto answer = std::move(held);
        held = nullptr;
        if (!answer) return false;
        answer();
        return true;
    }
    bool Holding() const { return static_cast<bool>(held); }

    LocalDateTime now{{2003, 9, 28}, 14, 15, 0};
    std::vector<CalendarDate> setCalls;
    // The window each change was asked from.
    std::vector<NativeWindowId> askingWindows;
    bool refuse = false;
    bool hold = false;

protected:
    // What the system answers; the clock moves only on a change it took.
    virtual DateChangeAnswer Decide(const CalendarDate& date) {
        if (refuse) return DateChangeAnswer::Refused(DateChangeRefusal::Failed, "refused");
        now.date = date;
        return DateChangeAnswer::Took(DateChangeResult::Done);
    }

private:
    std::function<void()> held;
};

// A registry of exact bytes. Key paths and value names compare without
// regard to case, as Windows compares them.
class FakeRegistry : public RegistryApi {
public:
    struct Value {
        std::uint32_t type = 1;
        std::string bytes;  // exact data, terminators included
    };

    void Set(const std::string& key, const std::string& name, Value value) {
        keys[Lower(key)][Lower(name)] = std::move(value);
    }
    void AddKey(const std::string& key) { keys[Lower(key)]; }

    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 RegistryHandle& handle) override {
        opens.push_back({root, keyName, access});
        if (openResult != 0) return openResult;
        if (root != kHkeyLocalMachine || keys.count(Lower(keyName)) == 0) return 2;  // ERROR_FILE_NOT_FOUND
        handle = nextHandle++;
        openHandles.insert(handle);
        handleKeys[handle] = Lower(keyName);
        return 0;
    }
    long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override {
        ++queries;
        if (openHandles.count(key) == 0) return 6;  // ERROR_INVALID_HANDLE
        const auto& values = keys[handleKeys[key]];
        const auto found = values.find(Lower(valueName));
        if (found == values.end()) return 2;
        if (found->second.bytes.size() > size) return 234;  // ERROR_MORE_DATA
        type = found->second.type;
        std::copy(found->second.bytes.begin(), found->second.bytes.end(), data);
        size = static_cast<std::uint32_t>(found->second.bytes.size());
        return 0;
    }
    long CloseKey(RegistryHandle key) override {
        closes.push_back(key);
        openHandles.erase(key);
        return 0;
    }

    struct OpenCall {
        std::uint32_t root;
        std::string key;
        std::uint32_t access;
    };
    std::map<std::string, std::map<std::string, Value>> keys;
    std::vector<OpenCall> opens;
    std::vector<RegistryHandle> closes;
    std::set<RegistryHandle> openHandles;
    std::map<RegistryHandle, std::string> handleKeys;
    int queries = 0;
    long openResult = 0;  // non-zero: every open fails with it (access denied is 5)
    RegistryHandle nextHandle = 0x100;

private:
    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }
};

// The four fakes together, and the services that hand them to the windows.
struct FakePlatform {
    FakeProgramStarter programs;
    FakeRegistry registry;
    FakeFileProbe files;
    FakeClock clock;
    // What the registry names goes to the same recording starter, so every
    // start shows in one list; a test that tells the two apart builds its own.
    PlatformServices services{programs, registry, files, clock, programs};
};

}  // namespace tapirel::testing
