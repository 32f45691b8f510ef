#include "app/platform/wine/WineRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/platform/Diagnostics.h"
#include "app/platform/TextEncoding.h"

namespace tapirel {

namespace {

constexpr std::uint32_t kTypeText = 1;        // REG_SZ
constexpr std::uint32_t kTypeExpandText = 2;  // REG_EXPAND_SZ
constexpr std::uint32_t kTypeBinary = 3;      // REG_BINARY
constexpr std::uint32_t kTypeNumber = 4;      // REG_DWORD
constexpr std::uint32_t kTypeMultiText = 7;   // REG_MULTI_SZ
// KEY_READ plus the two flags that only choose the 32- or 64-bit view.
constexpr std::uint32_t kReadOnlyRights = kKeyRead | 0x0100u | 0x0200u;

bool IsStringType(std::uint32_t type) { return type == kTypeText || type == kTypeExpandText || type == kTypeMultiText; }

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
    const auto flushRun = [&](std::size_t runEnd) { text += Utf8ToUtf16(line.substr(runStart, runEnd - runStart)); };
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
            case 'a':
                text.push_back(u'\a');
                break;
            case 'b':
                text.push_back(u'\b');
                break;
            case 'e':
                text.push_back(u'\x1B');
                break;
            case 'f':
                text.push_back(u'\f');
                break;
            case 'n':
                text.push_back(u'\n');
                break;
            case 'r':
                text.push_back(u'\r');
                break;
            case 't':
                text.push_back(u'\t');
                break;
            case 'v':
                text.push_back(u'\v');
                break;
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

// Reads the file one logical line at a time: a line ending in "\" goes on
// in the next one, whose leading blanks are dropped (how long hex data is
// wrapped). Counts every byte against the file's limit, and keeps at most
// the line limit of a line, reading the rest of a longer one without
// storing it.
class LineReader {
public:
    enum class Result { Line, LongLine, End, FileTooLarge };

    LineReader(std::istream& file, const RegistryFileLimits& limits)
        : buffer_(file.rdbuf()), limits_(limits), block_(std::size_t{1} << 16, '\0') {}

    // `sectionsOnly`: the caller wants a line only if it is a section
    // header. Any other line is read to its end but not stored, and comes
    // back empty: nearly every line of the file is such a line, so the look
    // for a key copies only the headers and the key's own values.
    Result Next(std::string& line, bool sectionsOnly = false) {
        line.clear();
        bool any = false;
        bool tooLong = false;
        enum class Keep { Undecided, Yes, No };
        Keep keep = sectionsOnly ? Keep::Undecided : Keep::Yes;
        std::size_t passedOver = 0;  // what a line not kept would have stored
        std::string physical;
        while (true) {
            physical.clear();
            bool ended = false;  // by a line break, not by the end of the file
            bool read = false;
            char last = 0;        // the physical line's last two characters,
            char beforeLast = 0;  // whether stored or not
            while (true) {
                if (at_ == end_ && !Refill()) break;
                const char* from = block_.data() + at_;
                const std::size_t available = end_ - at_;
                const void* found = std::memchr(from, '\n', available);
                const std::size_t length =
                    found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : available;
                read = true;
                consumed_ += length + (found != nullptr ? 1 : 0);
                if (consumed_ > limits_.maxFileBytes) return Result::FileTooLarge;
                if (length >= 2) {
                    beforeLast = from[length - 2];
                    last = from[length - 1];
                } else if (length == 1) {
                    beforeLast = last;
                    last = from[0];
                }
                if (keep == Keep::Undecided) {
                    // Decided by the first character after the leading blanks.
                    const std::string_view text(from, length);
                    const std::size_t first = text.find_first_not_of(" \t");
                    if (first != std::string_view::npos) keep = text[first] == '[' ? Keep::Yes : Keep::No;
                }
                const std::size_t stored = keep == Keep::No ? passedOver : line.size() + physical.size();
                const std::size_t room = stored < limits_.maxLineBytes ? limits_.maxLineBytes - stored : 0;
                if (keep == Keep::No) {
                    passedOver += std::min(length, room);
                } else {
                    physical.append(from, std::min(length, room));
                }
                if (length > room) tooLong = true;
                at_ += length;
                if (found != nullptr) {
                    ++at_;
                    ended = true;
                    break;
                }
            }
            if (!read && !any) return Result::End;
            any = true;
            // Windows line ends: the "\r" before the break is not part of the line.
            if (last == '\r') {
                last = beforeLast;
                if (!physical.empty() && !tooLong) physical.pop_back();
            }
            if (keep == Keep::No) {
                // Not a header: nothing of it is kept, not even the blanks
                // read before its first character.
                line.clear();
                if (last != '\\' || !ended) return tooLong ? Result::LongLine : Result::Line;
                continue;
            }
            std::size_t start = 0;
            if (!line.empty()) SkipBlanks(physical, start);
            line.append(physical, start, std::string::npos);
            if (last != '\\' || !ended) {
                // A "\" at the very end of the file continues into nothing.
                if (last == '\\' && !tooLong) line.pop_back();
                return tooLong ? Result::LongLine : Result::Line;
            }
            if (!tooLong) line.pop_back();
        }
    }

private:
    bool Refill() {
        if (buffer_ == nullptr) return false;
        const std::streamsize got = buffer_->sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
        at_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return end_ != 0;
    }

    std::streambuf* buffer_;
    const RegistryFileLimits& limits_;
    std::string block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::uintmax_t consumed_ = 0;
};

enum class SectionMatch {
    Exact,       // the wanted key itself
    Below,       // one of its subkeys: the key exists
    Other,       // another key
    Unreadable,  // no closing bracket
};

// Decodes the whole section name: the careful way, for the few headers that
// the quick look below cannot reject.
SectionMatch MatchSectionFully(std::string_view line, std::size_t at, const std::u16string& wanted) {
    const auto name = ReadEscaped(line, at, ']');
    if (!name) return SectionMatch::Unreadable;
    const std::u16string folded = FoldCase(*name);
    if (folded == wanted) return SectionMatch::Exact;
    if (folded.size() > wanted.size() && folded.compare(0, wanted.size(), wanted) == 0 &&
        (wanted.empty() || folded[wanted.size()] == u'\\')) {
        // A key with subkeys but no values of its own has no section.
        return SectionMatch::Below;
    }
    return SectionMatch::Other;
}

// A system.reg has thousands of sections, nearly all of them plain ASCII
// with "\\" between the parts. Their names are compared with the wanted one
// character by character as they are read, and the first difference ends
// the look: neither the rest of the name is decoded nor is it folded. Only
// a name that still matches, or holds what needs decoding (a non-ASCII byte,
// an escape such as \x), is read in full.
SectionMatch MatchSection(std::string_view line, std::size_t at, const std::u16string& wanted) {
    if (wanted.empty()) return MatchSectionFully(line, at, wanted);
    std::size_t i = at;
    std::size_t k = 0;
    while (i < line.size() && k <= wanted.size()) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ']' || c >= 0x80) break;
        char16_t unit = c;
        std::size_t width = 1;
        if (c == '\\') {
            if (i + 1 >= line.size()) break;
            const auto escaped = static_cast<unsigned char>(line[i + 1]);
            // The escapes that stand for another character need decoding;
            // any other escaped character stands for itself.
            if (escaped >= 0x80 ||
                std::string_view("abefnrtvx01234567").find(static_cast<char>(escaped)) != std::string_view::npos) {
                break;
            }
            unit = escaped;
            width = 2;
        }
        if (k == wanted.size()) {
            // Longer than the wanted name: only a subkey continues with "\".
            if (unit != u'\\') return SectionMatch::Other;
            break;
        }
        if (FoldCaseUnit(unit) != wanted[k]) return SectionMatch::Other;
        i += width;
        ++k;
    }
    return MatchSectionFully(line, at, wanted);
}

}  // namespace

RegistryFileKey ReadRegistryFileKey(std::istream& file, std::string_view keyPath, const RegistryFileLimits& limits) {
    const std::u16string wanted = FoldCase(Utf8ToUtf16(keyPath));
    RegistryFileKey result;
    bool found = wanted.empty();  // the root itself always exists
    bool inKey = false;
    LineReader reader(file, limits);
    std::string line;
    while (true) {
        const LineReader::Result read = reader.Next(line, !inKey);
        if (read == LineReader::Result::End) break;
        if (read == LineReader::Result::FileTooLarge) {
            result.status = RegistryFileStatus::TooLarge;
            result.values.clear();
            return result;
        }
        std::size_t at = 0;
        SkipBlanks(line, at);
        if (read == LineReader::Result::LongLine) {
            // Not understood, so skipped; if it was a section header, the
            // values that follow are not the current key's.
            ++result.longLinesSkipped;
            if (at < line.size() && line[at] == '[') inKey = false;
            continue;
        }
        if (at >= line.size()) continue;
        if (line[at] == '[') {
            inKey = false;
            switch (MatchSection(line, at + 1, wanted)) {
                case SectionMatch::Exact:
                    found = inKey = true;
                    break;
                case SectionMatch::Below:
                    found = true;
                    break;
                case SectionMatch::Other:
                case SectionMatch::Unreadable:
                    break;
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
        result.values[FoldCase(valueName)] = std::move(*data);
    }
    if (found) {
        result.status = RegistryFileStatus::Found;
    } else {
        result.values.clear();
    }
    return result;
}

WineRegistry::WineRegistry(WineEnvironment environment, RegistryFileLimits limits)
    : environment_(std::move(environment)), limits_(limits) {}

long WineRegistry::OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                           RegistryHandle& handle) {
    if (root != kHkeyLocalMachine) return kRegistryFileNotFound;
    if ((access & ~kReadOnlyRights) != 0) return kRegistryAccessDenied;
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) {
        Diagnose(DiagnosticTopic::Registry,
                 "no Wine prefix at \"" + WinePrefixCandidate(environment_).path.string() + "\": no registry to read");
        return kRegistryFileNotFound;
    }
    const std::filesystem::path path = *prefix / "system.reg";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Diagnose(DiagnosticTopic::Registry, "no registry file \"" + path.string() + "\"");
        return kRegistryFileNotFound;
    }
    const std::string tooLarge = " is over the limit of " + std::to_string(limits_.maxFileBytes) + " bytes";
    // Refused before anything is read, when the size is known already.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > limits_.maxFileBytes) {
        Diagnose(DiagnosticTopic::Registry,
                 "registry file \"" + path.string() + "\" of " + std::to_string(size) + " bytes" + tooLarge);
        return kRegistryBadFile;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Diagnose(DiagnosticTopic::Registry, "cannot open registry file \"" + path.string() + "\"");
        return kRegistryAccessDenied;
    }
    RegistryFileKey key = ReadRegistryFileKey(file, keyName, limits_);
    if (key.longLinesSkipped != 0) {
        Diagnose(DiagnosticTopic::Registry, "registry file \"" + path.string() +
                                                "\": " + std::to_string(key.longLinesSkipped) + " line(s) over " +
                                                std::to_string(limits_.maxLineBytes) + " bytes skipped");
    }
    switch (key.status) {
        case RegistryFileStatus::Found:
            break;
        case RegistryFileStatus::NoSuchKey:
            Diagnose(DiagnosticTopic::Registry, "key \"" + keyName + "\" not in \"" + path.string() + "\"");
            return kRegistryFileNotFound;
        case RegistryFileStatus::TooLarge:
            Diagnose(DiagnosticTopic::Registry, "registry file \"" + path.string() + "\"" + tooLarge);
            return kRegistryBadFile;
    }
    handle = nextHandle_++;
    openKeys_[handle] = OpenKeyValues{keyName, std::move(key.values)};
    return kRegistrySuccess;
}

long WineRegistry::QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type,
                              unsigned char* data, std::uint32_t& size) {
    const auto open = openKeys_.find(key);
    if (open == openKeys_.end()) return kRegistryInvalidHandle;
    const std::string where = "value \"" + valueName + "\" of key \"" + open->second.name + "\"";
    const auto value = open->second.values.find(FoldCase(Utf8ToUtf16(valueName)));
    if (value == open->second.values.end()) {
        Diagnose(DiagnosticTopic::Registry, where + " not found");
        return kRegistryFileNotFound;
    }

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
    // Sizes compare as size_t: the 32-bit count the interface hands back
    // must never wrap around to a small number that would seem to fit.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        Diagnose(DiagnosticTopic::Registry,
                 where + " refused: " + std::to_string(bytes.size()) + " bytes, more than a registry value can hold");
        return kRegistryBadFile;
    }
    type = value->second.type;
    if (data == nullptr) {
        size = static_cast<std::uint32_t>(bytes.size());  // only the size was asked for
        return kRegistrySuccess;
    }
    if (bytes.size() > std::size_t{size}) {
        Diagnose(DiagnosticTopic::Registry, where + " refused: " + std::to_string(bytes.size()) +
                                                " bytes for a buffer of " + std::to_string(size));
        size = static_cast<std::uint32_t>(bytes.size());
        return kRegistryMoreData;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    size = static_cast<std::uint32_t>(bytes.size());
    return kRegistrySuccess;
}

long WineRegistry::CloseKey(RegistryHandle key) {
    return openKeys_.erase(key) != 0 ? kRegistrySuccess : kRegistryInvalidHandle;
}

}  // namespace tapirel
