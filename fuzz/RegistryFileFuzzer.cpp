// Any bytes as the Wine prefix's system.reg: the reader skips what it does
// not understand and never fails; the values it finds have the shape the
// registry calls promise; and the whole lookup, from the file on disk
// through the registry backend to GetKeyValue, gives the About window a
// well-formed text or an ordinary "not found".
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/RegistryApi.h"
#include "app/core/TextEncoding.h"
#include "app/platform/wine/WineRegistry.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::fuzzing::Printable;

bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t value = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A prefix folder of our own for the whole run, removed at exit. Held by a
// plain pointer so it is still there when the exit handler runs.
const std::filesystem::path& Prefix() {
    static const std::filesystem::path* const prefix = [] {
        // In memory when the system offers it: the file is rewritten for every input.
        char pattern[] = "/dev/shm/tapirel-fuzz-prefix-XXXXXX";
        char fallback[] = "/tmp/tapirel-fuzz-prefix-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) made = mkdtemp(fallback);
        if (!made) tapirel::fuzzing::Fail("cannot make a scratch prefix");
        return new std::filesystem::path(made);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*prefix, ignored);
        });
        return true;
    }();
    (void)cleanup;
    return *prefix;
}

// Limits small enough for the fuzzer's inputs to reach them (run with a
// -max_len above the file limit): the file refused as a whole, and lines
// skipped for their length, alone or built from continuation lines.
constexpr tapirel::RegistryFileLimits kLimits{12000, 1500};

bool Same(const tapirel::RegistryFileKey& a, const tapirel::RegistryFileKey& b) {
    if (a.status != b.status || a.longLinesSkipped != b.longLinesSkipped) return false;
    return std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(),
                      [](const auto& x, const auto& y) {
                          return x.first == y.first && x.second.type == y.second.type && x.second.data == y.second.data;
                      });
}

// Value names come back folded, so a lookup in any case finds them.
void CheckValues(const tapirel::RegistryFileValues& values, const std::string& where) {
    for (const auto& entry : values) FUZZ_CHECK(tapirel::FoldCase(entry.first) == entry.first, where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const std::string where = Printable(file);

    // The ANSI conversions on the same bytes: Windows-1252 covers all 256
    // byte values, so its text goes to UTF-16 and back unchanged.
    const std::string utf8 = tapirel::Windows1252ToUtf8(file);
    FUZZ_CHECK(ValidUtf8(utf8), where);
    FUZZ_CHECK(tapirel::Utf16ToWindows1252(tapirel::Utf8ToUtf16(utf8)) == file, where);
    if (ValidUtf8(file)) FUZZ_CHECK(tapirel::Utf16ToUtf8(tapirel::Utf8ToUtf16(file)) == file, where);
    FUZZ_CHECK(ValidUtf8(tapirel::Utf16ToUtf8(tapirel::Utf8ToUtf16(file))), where);

    // The key asked for: the first line when it names one, so the fuzzer can
    // build sections that match; and the two keys the program reads.
    std::string fuzzKey = file.substr(0, file.find('\n'));
    if (!fuzzKey.empty() && fuzzKey.front() == '[') fuzzKey = fuzzKey.substr(1, fuzzKey.find(']') - 1);
    fuzzKey = fuzzKey.substr(0, 200);
    // Sections write each "\" of a key path doubled.
    for (std::size_t at = fuzzKey.find("\\\\"); at != std::string::npos; at = fuzzKey.find("\\\\", at + 1)) {
        fuzzKey.erase(at, 1);
    }
    const std::string keys[] = {fuzzKey, tapirel::kSysInfoPathKey, tapirel::kSysInfoFolderKey};

    {
        std::ofstream out(Prefix() / "system.reg", std::ios::binary | std::ios::trunc);
        out << file;
    }
    // As the program sets it up: the lookup's two keys read in one pass, the
    // second taken from the first one's pass.
    tapirel::WineRegistry registry(
        tapirel::WineEnvironment{Prefix().string(), std::nullopt, std::nullopt}, kLimits,
        std::vector<std::string>(tapirel::kSysInfoKeys.begin(), tapirel::kSysInfoKeys.end()));
    // The three keys in one pass, which must give each what a pass of its own gives.
    std::vector<tapirel::RegistryFileKey> together;
    {
        std::istringstream in(file);
        together = tapirel::ReadRegistryFileKeys(in, {keys[0], keys[1], keys[2]}, kLimits);
    }

    for (std::size_t index = 0; index < std::size(keys); ++index) {
        const std::string& key = keys[index];
        std::istringstream in(file);
        tapirel::RegistryFileKey read;
        try {
            read = tapirel::ReadRegistryFileKey(in, key, kLimits);
        } catch (...) {
            tapirel::fuzzing::Fail("the registry file reader threw", where);
        }
        FUZZ_CHECK(Same(together[index], read), where + " key " + Printable(key) + " in one pass");
        // Refused as a whole exactly when the file is over the limit.
        FUZZ_CHECK((read.status == tapirel::RegistryFileStatus::TooLarge) == (file.size() > kLimits.maxFileBytes),
                   where);
        // A line is skipped for its length only if the file holds that many bytes.
        FUZZ_CHECK(read.longLinesSkipped == 0 || file.size() > kLimits.maxLineBytes, where);
        // No more than the limit is ever stored of a line, so no value is longer.
        for (const auto& entry : read.values) {
            FUZZ_CHECK(entry.second.data.size() <= 2 * kLimits.maxLineBytes + 2, where);
        }
        const std::optional<tapirel::RegistryFileValues> values =
            read.status == tapirel::RegistryFileStatus::Found ? std::optional(read.values) : std::nullopt;
        // Keys compare without regard to case.
        if (ValidUtf8(key)) {
            std::string upper = key;
            for (char& c : upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            std::istringstream again(file);
            FUZZ_CHECK(Same(tapirel::ReadRegistryFileKey(again, upper, kLimits), read),
                       where + " key " + Printable(key));
        }
        if (!values) continue;
        CheckValues(*values, where);

        // Each value through the backend and GetKeyValue, as the About window
        // reads it; a few per key.
        int looked = 0;
        for (const auto& [name, value] : *values) {
            if (++looked > 4) break;
            std::string valueName = tapirel::Utf16ToUtf8(name);
            if (tapirel::FoldCase(tapirel::Utf8ToUtf16(valueName)) != name) continue;  // not nameable in UTF-8
            std::string keyName = key;
            std::string text = "unchanged";
            bool found = false;
            try {
                found = tapirel::GetKeyValue(registry, tapirel::kHkeyLocalMachine, keyName, valueName, text);
            } catch (const tapirel::EmptyRegistryValueError&) {
                // Only a value with no bytes to hand over: string data loses
                // an odd last byte in the conversion.
                const bool stringType = value.type == 1 || value.type == 2 || value.type == 7;
                FUZZ_CHECK(stringType ? value.data.size() < 2 : value.data.empty(), where);
                continue;
            } catch (...) {
                tapirel::fuzzing::Fail("GetKeyValue threw on a file value", where);
            }
            FUZZ_CHECK(keyName == key, where);
            if (!found) {
                FUZZ_CHECK(text.empty(), where);
                continue;
            }
            FUZZ_CHECK(ValidUtf8(text) || value.type != 1, where + " -> " + Printable(text));
            if (value.type == 4 && value.data.size() == 4) {
                const std::uint32_t number =
                    static_cast<unsigned char>(value.data[0]) | static_cast<unsigned char>(value.data[1]) << 8 |
                    static_cast<unsigned char>(value.data[2]) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[3])) << 24;
                FUZZ_CHECK(text == std::to_string(number), where + " -> " + text);
            }
            if (value.type != 1 && value.type != 4) FUZZ_CHECK(text == "unchanged", where);
        }
    }
    return 0;
}
