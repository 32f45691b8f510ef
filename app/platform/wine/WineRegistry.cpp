#include "app/platform/wine/WineRegistry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/core/Diagnostics.h"
#include "app/core/TextEncoding.h"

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

// Reads the file in blocks, a logical line at a time: a line ending in "\"
// goes on in the next one, whose leading blanks are dropped (how long hex
// data is wrapped). Counts every byte against the file's limit, and keeps at
// most the line limit of a line, reading the rest of a longer one without
// storing it. A line that lies whole in the block is handed over where it
// lies, not copied.
class RegistryFileScanner {
public:
    enum class Result { Line, LongLine, End, FileTooLarge };

    RegistryFileScanner(std::istream& file, const RegistryFileLimits& limits)
        : buffer_(file.rdbuf()), limits_(limits), block_(kBlockBytes, '\0') {}

    // The next logical line. `line` stays valid until the next call.
    Result NextLine(std::string_view& line) {
        // Most lines: whole in the block, not continued, short enough.
        if (at_ < end_) {
            const char* from = block_.data() + at_;
            if (const void* found = std::memchr(from, '\n', end_ - at_)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - from);
                if (!ContinuesAt(at_ + length) && length <= limits_.maxLineBytes) {
                    // Windows line ends: the "\r" before the break is not part of the line.
                    line = std::string_view(from, length > 0 && from[length - 1] == '\r' ? length - 1 : length);
                    at_ += length + 1;
                    return Result::Line;
                }
            }
        }
        return ReadJoinedLine(line);
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

    // A byte `back` places before `index` of the block, from the bytes kept
    // of the block before when it lies there.
    char ByteBefore(std::size_t index, std::size_t back) const {
        return index >= back ? block_[index - back] : tail_[back - index - 1];
    }

    // Whether the physical line ended by the line break at `index` goes on
    // in the next one: its last character, before a "\r", is "\".
    bool ContinuesAt(std::size_t index) const {
        const char last = ByteBefore(index, 1);
        if (last == '\r') return ByteBefore(index, 2) == '\\';
        return last == '\\';
    }

    // The line piece by piece, across blocks and continuation lines.
    Result ReadJoinedLine(std::string_view& line) {
        joined_.clear();
        bool any = false;
        bool tooLong = false;
        while (true) {
            physical_.clear();
            bool ended = false;  // by a line break, not by the end of the file
            bool read = false;
            char last = 0;        // the physical line's last two characters,
            char beforeLast = 0;  // whether stored or not
            while (true) {
                if (at_ == end_ && !Refill()) {
                    if (tooLarge_) return Result::FileTooLarge;
                    break;
                }
                const char* from = block_.data() + at_;
                const std::size_t available = end_ - at_;
                const void* found = std::memchr(from, '\n', available);
                const std::size_t length =
                    found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - from) : available;
                read = true;
                if (length >= 2) {
                    beforeLast = from[length - 2];
                    last = from[length - 1];
                } else if (length == 1) {
                    beforeLast = last;
                    last = from[0];
                }
                const std::size_t stored = joined_.size() + physical_.size();
                const std::size_t room = stored < limits_.maxLineBytes ? limits_.maxLineBytes - stored : 0;
                physical_.append(from, std::min(length, room));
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
            if (last == '\r') {
                last = beforeLast;
                if (!physical_.empty() && !tooLong) physical_.pop_back();
            }
            std::size_t start = 0;
            if (!joined_.empty()) SkipBlanks(physical_, start);
            joined_.append(physical_, start, std::string::npos);
            if (last != '\\' || !ended) {
                // A "\" at the very end of the file continues into nothing.
                if (last == '\\' && !tooLong) joined_.pop_back();
                line = joined_;
                return tooLong ? Result::LongLine : Result::Line;
            }
            if (!tooLong) joined_.pop_back();
        }
    }

    bool Refill() {
        if (tooLarge_ || buffer_ == nullptr) return false;
        Carry();
        const std::streamsize got = buffer_->sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
        at_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        consumed_ += end_;
        if (consumed_ > limits_.maxFileBytes) {
            tooLarge_ = true;
            end_ = 0;
            return false;
        }
        return end_ != 0;
    }

    // Before the block is read over: its last two bytes, for whether a line
    // that ends right at the start of the next one is continued.
    void Carry() {
        if (end_ == 0) return;
        tail_[1] = end_ >= 2 ? block_[end_ - 2] : tail_[0];
        tail_[0] = block_[end_ - 1];
    }

    std::streambuf* buffer_;
    const RegistryFileLimits& limits_;
    std::string block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::uintmax_t consumed_ = 0;
    bool tooLarge_ = false;
    // The last two bytes before the block; the file starts as after a line break.
    char tail_[2] = {'\n', '\n'};
    std::string joined_;
    std::string physical_;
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
        // ASCII here, which folds by itself: no call per character.
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
        if (unit != wanted[k]) return SectionMatch::Other;
        i += width;
        ++k;
    }
    return MatchSectionFully(line, at, wanted);
}

}  // namespace

std::vector<RegistryFileKey> ReadRegistryFileKeys(std::istream& file, const std::vector<std::string_view>& keyPaths,
                                                  const RegistryFileLimits& limits) {
    struct Wanted {
        std::u16string name;  // folded
        bool found = false;
        bool inKey = false;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(keyPaths.size());
    for (const std::string_view path : keyPaths) {
        std::u16string name = FoldCase(Utf8ToUtf16(path));
        const bool root = name.empty();  // the root itself always exists
        wanted.push_back(Wanted{std::move(name), root});
    }
    std::vector<RegistryFileKey> results(keyPaths.size());
    std::size_t keysIn = 0;  // how many of the wanted keys the current section is
    RegistryFileScanner scanner(file, limits);
    std::string_view line;
    while (true) {
        const auto read = scanner.NextLine(line);
        if (read == RegistryFileScanner::Result::End) break;
        if (read == RegistryFileScanner::Result::FileTooLarge) {
            for (RegistryFileKey& result : results) {
                result.status = RegistryFileStatus::TooLarge;
                result.values.clear();
            }
            return results;
        }
        std::size_t at = 0;
        SkipBlanks(line, at);
        const bool header = at < line.size() && line[at] == '[';
        if (read == RegistryFileScanner::Result::LongLine) {
            // Not understood, so skipped; if it was a section header, the
            // values that follow are not the current key's.
            for (std::size_t k = 0; k < wanted.size(); ++k) {
                if (wanted[k].inKey) ++results[k].longLinesSkipped;
            }
            if (header) {
                for (Wanted& key : wanted) key.inKey = false;
                keysIn = 0;
            }
            continue;
        }
        if (header) {
            keysIn = 0;
            for (Wanted& key : wanted) {
                key.inKey = false;
                switch (MatchSection(line, at + 1, key.name)) {
                    case SectionMatch::Exact:
                        key.found = key.inKey = true;
                        ++keysIn;
                        break;
                    case SectionMatch::Below:
                        key.found = true;
                        break;
                    case SectionMatch::Other:
                    case SectionMatch::Unreadable:
                        break;
                }
            }
            continue;
        }
        if (keysIn == 0 || at >= line.size()) continue;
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
        const std::u16string folded = FoldCase(valueName);
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (wanted[k].inKey) results[k].values[folded] = *data;
        }
    }
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        if (wanted[k].found) {
            results[k].status = RegistryFileStatus::Found;
        } else {
            results[k].values.clear();
        }
    }
    return results;
}

RegistryFileKey ReadRegistryFileKey(std::istream& file, std::string_view keyPath, const RegistryFileLimits& limits) {
    return std::move(ReadRegistryFileKeys(file, {keyPath}, limits).front());
}

WineRegistry::WineRegistry(WineEnvironment environment, RegistryFileLimits limits,
                           std::vector<std::string> keysReadTogether)
    : environment_(std::move(environment)), limits_(limits), keysReadTogether_(std::move(keysReadTogether)) {
    for (const std::string& key : keysReadTogether_) foldedTogether_.push_back(FoldCase(Utf8ToUtf16(key)));
}

long WineRegistry::OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access,
                           RegistryHandle& handle) {
    // Kept keys serve the open that follows their pass, and no later one:
    // taken here, whatever this open finds.
    std::vector<KeptKey> kept = std::move(kept_);
    kept_.clear();

    if (root != kHkeyLocalMachine) return kRegistryFileNotFound;
    if ((access & ~kReadOnlyRights) != 0) return kRegistryAccessDenied;
    const auto prefix = FindWinePrefix(environment_);
    if (!prefix) {
        const std::filesystem::path candidate = WinePrefixCandidate(environment_).path;
        const auto owner = candidate.is_absolute() ? ForeignPrefixOwner(candidate) : std::nullopt;
        Diagnose(DiagnosticTopic::Registry,
                 owner ? "Wine prefix \"" + candidate.string() + "\" refused: " + *owner + ": no registry read"
                       : "no Wine prefix at \"" + candidate.string() + "\": no registry to read");
        return kRegistryFileNotFound;
    }
    const std::filesystem::path path = *prefix / "system.reg";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Diagnose(DiagnosticTopic::Registry, "no registry file \"" + path.string() + "\"");
        return kRegistryFileNotFound;
    }
    const FileIdentity identity{
        static_cast<std::uintmax_t>(status.st_dev),        static_cast<std::uintmax_t>(status.st_ino),
        static_cast<std::uintmax_t>(status.st_size),       static_cast<std::int64_t>(status.st_mtim.tv_sec),
        static_cast<std::int64_t>(status.st_mtim.tv_nsec), static_cast<std::int64_t>(status.st_ctim.tv_sec),
        static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
    const std::string tooLarge = " is over the limit of " + std::to_string(limits_.maxFileBytes) + " bytes";
    // Refused before anything is read, when the size is known already.
    if (identity.size > limits_.maxFileBytes) {
        Diagnose(DiagnosticTopic::Registry,
                 "registry file \"" + path.string() + "\" of " + std::to_string(identity.size) + " bytes" + tooLarge);
        return kRegistryBadFile;
    }

    const std::u16string folded = FoldCase(Utf8ToUtf16(keyName));
    std::optional<RegistryFileKey> key;
    if (path == keptFrom_ && identity == keptIdentity_) {
        for (KeptKey& candidate : kept) {
            if (candidate.name == folded) {
                key = std::move(candidate.key);
                break;
            }
        }
    }
    if (!key) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            Diagnose(DiagnosticTopic::Registry, "cannot open registry file \"" + path.string() + "\"");
            return kRegistryAccessDenied;
        }
        // The key asked for first, then the others read together with it.
        std::vector<std::string_view> keys{keyName};
        std::vector<std::u16string> foldedKeys{folded};
        if (std::find(foldedTogether_.begin(), foldedTogether_.end(), folded) != foldedTogether_.end()) {
            for (std::size_t i = 0; i < keysReadTogether_.size(); ++i) {
                if (std::find(foldedKeys.begin(), foldedKeys.end(), foldedTogether_[i]) != foldedKeys.end()) continue;
                keys.push_back(keysReadTogether_[i]);
                foldedKeys.push_back(foldedTogether_[i]);
            }
        }
        std::vector<RegistryFileKey> read = ReadRegistryFileKeys(file, keys, limits_);
        if (DiagnosisEnabled()) {
            Diagnose(DiagnosticTopic::Registry,
                     "read \"" + path.string() + "\" for key \"" + keyName + "\"" +
                         (keys.size() > 1 ? " and " + std::to_string(keys.size() - 1) + " read together with it" : ""));
        }
        if (read.front().longLinesSkipped != 0) {
            Diagnose(DiagnosticTopic::Registry, "registry file \"" + path.string() +
                                                    "\": " + std::to_string(read.front().longLinesSkipped) +
                                                    " line(s) over " + std::to_string(limits_.maxLineBytes) +
                                                    " bytes skipped in key \"" + keyName + "\"");
        }
        for (std::size_t i = 1; i < read.size(); ++i) kept_.push_back(KeptKey{foldedKeys[i], std::move(read[i])});
        keptFrom_ = path;
        keptIdentity_ = identity;
        key = std::move(read.front());
    }
    switch (key->status) {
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
    openKeys_[handle] = OpenKeyValues{keyName, std::move(key->values)};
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
