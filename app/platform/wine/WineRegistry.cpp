#include "app/platform/wine/WineRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/platform/TextEncoding.h"

namespace tapirel {

namespace {

constexpr std::uint32_t kTypeText = 1;          // REG_SZ
constexpr std::uint32_t kTypeExpandText = 2;    // REG_EXPAND_SZ
constexpr std::uint32_t kTypeBinary = 3;        // REG_BINARY
constexpr std::uint32_t kTypeNumber = 4;        // REG_DWORD
constexpr std::uint32_t kTypeMultiText = 7;     // REG_MULTI_SZ
// KEY_READ plus the two flags that only choose the 32- or 64-bit view.
constexpr std::uint32_t kReadOnlyRights = kKeyRead | 0x0100u | 0x0200u;

bool IsStringType(std::uint32_t type) {
    return type == kTypeText || type == kTypeExpandText || type == kTypeMultiText;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void SkipBlanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// Reads an escaped text from `at` up to the unescaped `end` character, and
// leaves `at` just past it. Escapes: \\ \" \[ \] (any other character
// stands for itself), the C letters \a \b \e \f \n \r \t \v, up to three
// octal digits (\0 is NUL) and \x with up to four hex digits for one UTF-16
// unit. Other bytes are UTF-8. Empty when the closing character is missing.
std::optional<std::u16string> ReadEscaped(std::string_view line, std::size_t& at, char end) {
    std::u16string text;
    std::size_t runStart = at;
    const auto flushRun = [&](std::size_t runEnd) {
        text += Utf8ToUtf16(line.substr(runStart, runEnd - runStart));
    };
    while (at < line.size()) {
        const char c = line[at];
        if (c == end) {
            flushRun(at);
            ++at;
            return text;
        }
        if (c != '\\') {
            ++at;
            continue;
        }
        flushRun(at);
        ++at;
        if (at >= line.size()) break;
        const char escape = line[at++];
        switch (escape) {
            case 'a': text.push_back(u'\a'); break;
            case 'b': text.push_back(u'\b'); break;
            case 'e': text.push_back(u'\x1B'); break;
            case 'f': text.push_back(u'\f'); break;
            case 'n': text.push_back(u'\n'); break;
            case 'r': text.push_back(u'\r'); break;
            case 't': text.push_back(u'\t'); break;
            case 'v': text.push_back(u'\v'); break;
            case 'x': {
                unsigned value = 0;
                int digits = 0;
                while (digits < 4 && at < line.size() && HexDigit(line[at]) >= 0) {
                    value = value * 16 + static_cast<unsigned>(HexDigit(line[at++]));
                    ++digits;
                }
                // "\x" without a digit is the letter itself.
                text.push_back(digits == 0 ? u'x' : static_cast<char16_t>(value));
                break;
            }
            default:
                if (escape >= '0' && escape <= '7') {
                    unsigned value = static_cast<unsigned>(escape - '0');
                    for (int more = 0; more < 2 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++more) {
                        value = value * 8 + static_cast<unsigned>(line[at++] - '0');
                    }
                    text.push_back(static_cast<char16_t>(value));
                    break;
                }
                // \\ \" \[ \] and any other escaped character stand for
                // themselves: the character starts the next plain run.
                runStart = at - 1;
                continue;
        }
        runStart = at;
    }
    return std::nullopt;
}

std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A string value in the file omits its terminator; the data held has one.
std::string StringData(std::u16string text) {
    text.push_back(u'\0');
    return Utf16Bytes(text);
}

std::optional<std::uint32_t> ReadHexNumber(std::string_view line, std::size_t& at, int maxDigits) {
    std::uint32_t value = 0;
    int digits = 0;
    while (digits < maxDigits && at < line.size() && HexDigit(line[at]) >= 0) {
        value = value * 16 + static_cast<std::uint32_t>(HexDigit(line[at++]));
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

bool StartsWith(std::string_view line, std::size_t at, std::string_view word) {
    return line.substr(at, word.size()) == word;
}

// Comma-separated hex bytes, blanks allowed around them, a trailing comma too.
std::optional<std::string> ReadHexBytes(std::string_view line, std::size_t at) {
    std::string bytes;
    while (true) {
        SkipBlanks(line, at);
        if (at >= line.size()) return bytes;
        const auto byte = ReadHexNumber(line, at, 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
        SkipBlanks(line, at);
        if (at >= line.size()) return bytes;
        if (line[at] != ',') return std::nullopt;
        ++at;
    }
}

std::optional<RegistryFileValue> ReadData(std::string_view line, std::size_t at) {
    SkipBlanks(line, at);
    if (at < line.size() && line[at] == '"') {
        ++at;
        auto text = ReadEscaped(line, at, '"');
        if (!text) return std::nullopt;
        return RegistryFileValue{kTypeText, StringData(std::move(*text))};
    }
    if (StartsWith(line, at, "str(")) {
        at += 4;
        const auto type = ReadHexNumber(line, at, 8);
        if (!type || !StartsWith(line, at, "):\"")) return std::nullopt;
        at += 3;
        auto text = ReadEscaped(line, at, '"');
        if (!text) return std::nullopt;
        return RegistryFileValue{*type, StringData(std::move(*text))};
    }
    if (StartsWith(line, at, "dword:")) {
        at += 6;
        const auto number = ReadHexNumber(line, at, 8);
        if (!number) return std::nullopt;
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((*number >> (8 * i)) & 0xFF));
        return RegistryFileValue{kTypeNumber, std::move(bytes)};
    }
    std::uint32_t type = kTypeBinary;
    if (StartsWith(line, at, "hex(")) {
        at += 4;
        const auto given = ReadHexNumber(line, at, 8);
        if (!given || !StartsWith(line, at, "):")) return std::nullopt;
        at += 2;
        type = *given;
    } else if (StartsWith(line, at, "hex:")) {
        at += 4;
    } else {
        return std::nullopt;
    }
    auto bytes = ReadHexBytes(line, at);
    if (!bytes) return std::nullopt;
    return RegistryFileValue{type, std::move(*bytes)};
}

// Reads one logical line: a line ending in "\" goes on in the next one,
// whose leading blanks are dropped (how long hex data is wrapped).
bool ReadLogicalLine(std::istream& file, std::string& line) {
    line.clear();
    std::string physical;
    bool any = false;
    while (std::getline(file, physical)) {
        any = true;
        if (!physical.empty() && physical.back() == '\r') physical.pop_back();
        std::size_t start = 0;
        if (!line.empty()) SkipBlanks(physical, start);
        line.append(physical, start, std::string::npos);
        if (line.empty() || line.back() != '\\') return true;
        line.pop_back();
    }
    return any;
}

}  // namespace

std::optional<RegistryFileValues> ReadRegistryFileKey(std::istream& file, std::string_view keyPath) {
    const std::u16string wanted = FoldCase(Utf8ToUtf16(keyPath));
    bool found = wanted.empty();  // the root itself always exists
    bool inKey = false;
    RegistryFileValues values;
    std::string line;
    while (ReadLogicalLine(file, line)) {
        std::size_t at = 0;
        SkipBlanks(line, at);
        if (at >= line.size()) continue;
        if (line[at] == '[') {
            ++at;
            inKey = false;
            const auto name = ReadEscaped(line, at, ']');
            if (!name) continue;
            const std::u16string folded = FoldCase(*name);
            if (folded == wanted) {
                found = inKey = true;
            } else if (folded.size() > wanted.size() && folded.compare(0, wanted.size(), wanted) == 0 &&
                       (wanted.empty() || folded[wanted.size()] == u'\\')) {
                // A key with subkeys but no values of its own has no section.
                found = true;
            }
            continue;
        }
        if (!inKey) continue;
        std::u16string valueName;
        if (line[at] == '@') {
            ++at;
        } else if (line[at] == '"') {
            ++at;
            auto name = ReadEscaped(line, at, '"');
            if (!name) continue;
            valueName = std::move(*name);
        } else {
            continue;  // comments (";"), Wine's "#time=" and "#class=" lines
        }
        SkipBlanks(line, at);
        if (at >= line.size() || line[at] != '=') continue;
        auto data = ReadData(line, at + 1);
        if (!data) continue;
        // A name given twice keeps its last data, as loading the file does.
        values[FoldCase(valueName)] = std::move(*data);
    }
    if (!found) return std::nullopt;
    return values;
}

WineRegistry::WineRegistry(WineEnvironment environment) : environment_(std::move(environment)) {}

long WineRegistry::OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                           RegistryHandle& handle) {
    if (root != kHkeyLocalMachine) return kRegistryFileNotFound;
    if ((access & ~kReadOnlyRights) != 0) return kRegistryAccessDenied;
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) return kRegistryFileNotFound;
    const std::filesystem::path path = *prefix / "system.reg";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return kRegistryFileNotFound;
    std::ifstream file(path, std::ios::binary);
    if (!file) return kRegistryAccessDenied;
    auto values = ReadRegistryFileKey(file, keyName);
    if (!values) return kRegistryFileNotFound;
    handle = nextHandle_++;
    openKeys_[handle] = std::move(*values);
    return kRegistrySuccess;
}

long WineRegistry::QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type,
                              unsigned char* data, std::uint32_t& size) {
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kRegistryInvalidHandle;
    const auto value = open->second.find(FoldCase(Utf8ToUtf16(valueName)));
    if (value == open->second.end()) return kRegistryFileNotFound;

    std::string bytes = value->second.data;
    if (IsStringType(value->second.type)) {
        // The ANSI call converts string data from UTF-16; an odd last byte
        // is not a whole character and is dropped.
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        bytes = Utf16ToWindows1252(units);
    }
    type = value->second.type;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data == nullptr) {
        size = needed;  // only the size was asked for
        return kRegistrySuccess;
    }
    if (needed > size) {
        size = needed;
        return kRegistryMoreData;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    size = needed;
    return kRegistrySuccess;
}

long WineRegistry::CloseKey(RegistryHandle key) {
    return openKeys_.erase(key) != 0 ? kRegistrySuccess : kRegistryInvalidHandle;
}

}  // namespace tapirel
