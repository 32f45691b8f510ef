// GetKeyValue and StartSysInfo over a registry whose every answer comes from
// the fuzzer: result codes, handles, types, data and sizes, well-behaved or
// not, and failures thrown by the backend. The lookup keeps the call order
// and closes its key on every path, gives a text or an empty failure, and
// StartSysInfo always ends in a start or its one message.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/RegistryApi.h"
#include "app/core/TextEncoding.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/Fakes.h"

namespace {

class BackendFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct QueryCall {
    tapirel::RegistryHandle key;
    std::string valueName;
    std::uint32_t capacity;
    long result;
    std::uint32_t type;
    std::string delivered;  // bytes written into the caller's buffer
    std::uint32_t claimed;  // size reported back
};

class FuzzRegistry : public tapirel::RegistryApi {
public:
    explicit FuzzRegistry(FuzzedDataProvider& input) : input_(input) {}

    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                 tapirel::RegistryHandle& handle) override {
        opens.push_back({root, keyName, access});
        if (input_.ConsumeIntegralInRange(0, 31) == 0) throw BackendFailure("open");
        const long result = input_.PickValueInArray<long>({0, 0, 0, 2, 5, 6, 1234});
        if (result == 0) {
            handle = input_.ConsumeIntegralInRange<tapirel::RegistryHandle>(1, 1u << 20);
            openedHandle = handle;
        }
        openResults.push_back(result);
        return result;
    }

    long QueryValue(tapirel::RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override {
        QueryCall call{key, valueName, size, 0, 0, {}, 0};
        if (input_.ConsumeIntegralInRange(0, 31) == 0) {
            queries.push_back(call);
            throw BackendFailure("query");
        }
        call.result = input_.PickValueInArray<long>({0, 0, 0, 0, 2, 5, 234});
        call.type = input_.PickValueInArray<std::uint32_t>({1, 1, 1, 4, 4, 2, 3, 7, 0, 0xFFFFFFFFu});
        std::string bytes = input_.ConsumeRandomLengthString(1400);
        const bool wellBehaved = input_.ConsumeIntegralInRange(0, 7) != 0;
        if (call.result == 0 && wellBehaved) {
            if (bytes.size() > size) {
                call.result = 234;  // ERROR_MORE_DATA
                call.claimed = static_cast<std::uint32_t>(bytes.size());
            } else {
                call.delivered = bytes;
                call.claimed = static_cast<std::uint32_t>(bytes.size());
            }
        } else {
            // Whatever a careless backend leaves: some bytes (never beyond
            // the capacity it was given), and any type and size.
            call.delivered = bytes.substr(0, size);
            call.claimed = input_.ConsumeIntegral<std::uint32_t>();
        }
        std::memcpy(data, call.delivered.data(), call.delivered.size());
        type = call.type;
        size = call.claimed;
        queries.push_back(call);
        return call.result;
    }

    long CloseKey(tapirel::RegistryHandle key) override {
        closes.push_back(key);
        if (input_.ConsumeIntegralInRange(0, 63) == 0) throw BackendFailure("close");
        return input_.PickValueInArray<long>({0, 0, 6});
    }

    struct OpenCall {
        std::uint32_t root;
        std::string key;
        std::uint32_t access;
    };
    std::vector<OpenCall> opens;
    std::vector<long> openResults;
    std::vector<QueryCall> queries;
    std::vector<tapirel::RegistryHandle> closes;
    tapirel::RegistryHandle openedHandle = 0;

private:
    FuzzedDataProvider& input_;
};

void CheckOneLookup(FuzzedDataProvider& input) {
    FuzzRegistry registry(input);
    const std::uint32_t root = input.PickValueInArray<std::uint32_t>({tapirel::kHkeyLocalMachine, 0x80000001u, 0});
    std::string keyName = input.ConsumeRandomLengthString(80);
    std::string valueName = input.ConsumeRandomLengthString(40);
    const std::string before = input.ConsumeRandomLengthString(40);
    const std::string keyBefore = keyName;
    const std::string valueBefore = valueName;
    std::string keyVal = before;

    bool found = false;
    bool backendThrew = false;
    bool empty = false;
    try {
        found = tapirel::GetKeyValue(registry, root, keyName, valueName, keyVal);
    } catch (const BackendFailure&) {
        backendThrew = true;  // not caught inside: the caller's trap gets it
    } catch (const tapirel::EmptyRegistryValueError&) {
        empty = true;
    } catch (...) {
        tapirel::fuzzing::Fail("GetKeyValue threw something of its own");
    }
    const std::string where = "key " + tapirel::fuzzing::Printable(keyBefore);

    // The names go in unchanged and come back unchanged.
    FUZZ_CHECK(keyName == keyBefore && valueName == valueBefore, where);
    FUZZ_CHECK(registry.opens.size() == 1, where);
    FUZZ_CHECK(registry.opens[0].root == root && registry.opens[0].key == keyBefore, where);
    // The value is read only from a key that was opened, with that key's handle.
    const bool opened = !registry.openResults.empty() && registry.openResults[0] == 0;
    FUZZ_CHECK(registry.queries.size() <= 1 && (registry.queries.empty() || opened), where);
    if (!registry.queries.empty()) {
        FUZZ_CHECK(registry.queries[0].key == registry.openedHandle, where);
        FUZZ_CHECK(registry.queries[0].valueName == valueBefore, where);
        FUZZ_CHECK(registry.queries[0].capacity == tapirel::kRegistryValueCapacity, where);
    }
    // Closed exactly once, on every path, with the handle it was given (0
    // when none was).
    FUZZ_CHECK(registry.closes.size() == 1, where);
    FUZZ_CHECK(registry.closes[0] == (opened ? registry.openedHandle : 0), where);

    if (backendThrew) return;
    if (empty) {
        FUZZ_CHECK(keyVal.empty(), where);
        FUZZ_CHECK(!registry.queries.empty() && registry.queries[0].result == 0 && registry.queries[0].claimed == 0,
                   where);
        return;
    }
    const bool read = !registry.queries.empty() && registry.queries[0].result == 0 &&
                      registry.queries[0].claimed <= tapirel::kRegistryValueCapacity;
    FUZZ_CHECK(found == read, where);
    if (!found) {
        FUZZ_CHECK(keyVal.empty(), where);
        return;
    }
    const QueryCall& q = registry.queries[0];
    // The bytes the caller's buffer held: those delivered, then its zeros.
    std::string held = q.delivered.substr(0, q.claimed);
    held.resize(q.claimed, '\0');
    if (q.type == 1) {
        // The text is the data, one terminating NUL dropped at most, in the ANSI code page.
        std::string expected = held;
        if (!expected.empty() && expected.back() == '\0') expected.pop_back();
        FUZZ_CHECK(tapirel::Utf16ToWindows1252(tapirel::Utf8ToUtf16(keyVal)) == expected,
                   where + " -> " + tapirel::fuzzing::Printable(keyVal));
    } else if (q.type == 4) {
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(held.size(), 4); ++i) {
            number |= static_cast<std::uint32_t>(static_cast<unsigned char>(held[i])) << (8 * i);
        }
        FUZZ_CHECK(keyVal == std::to_string(number), where + " -> " + keyVal);
    } else {
        FUZZ_CHECK(keyVal == before, where);
    }
}

// The existence test answers as the fuzzer says.
class FuzzProbe : public tapirel::FileProbe {
public:
    explicit FuzzProbe(FuzzedDataProvider& input) : input_(input) {}
    bool OrdinaryFileExists(const std::string& path) override {
        asked.push_back(path);
        return input_.ConsumeBool();
    }
    std::vector<std::string> asked;

private:
    FuzzedDataProvider& input_;
};

void CheckStartSysInfo(FuzzedDataProvider& input) {
    FuzzRegistry registry(input);
    FuzzProbe files(input);
    tapirel::testing::FakeProgramStarter programs;
    programs.failAll = input.ConsumeBool();
    std::vector<std::string> messages;

    try {
        tapirel::StartSysInfo(registry, files, programs, [&](const std::string& text) { messages.push_back(text); });
    } catch (...) {
        tapirel::fuzzing::Fail("StartSysInfo let a failure out");
    }
    // One start that worked and no message, or no start that worked and the
    // one message, once.
    FUZZ_CHECK(programs.attempts.size() <= 1, "");
    if (!programs.started.empty()) {
        FUZZ_CHECK(messages.empty(), "");
    } else {
        FUZZ_CHECK(messages.size() == 1 && messages[0] == tapirel::kSysInfoUnavailable, "");
    }
    // The folder's tool is started by exactly the path that was found to exist.
    FUZZ_CHECK(files.asked.size() <= 1, "");
    if (!files.asked.empty() && !programs.attempts.empty()) FUZZ_CHECK(programs.attempts[0] == files.asked[0], "");
    // Two lookups at most, each closing its key.
    FUZZ_CHECK(registry.opens.size() <= 2 && registry.closes.size() == registry.opens.size(), "");
    for (const auto& open : registry.opens) FUZZ_CHECK(open.root == tapirel::kHkeyLocalMachine, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        CheckOneLookup(input);
    } else {
        CheckStartSysInfo(input);
    }
    return 0;
}
