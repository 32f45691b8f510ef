#pragma once
#include "app/platform/BackendOnly.h"
// The machine registry as Wine keeps it: the text file "system.reg" at the
// root of the prefix, read and never written.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/RegistryApi.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

struct RegistryFileValue {
    std::uint32_t type = 0;
    // The data as Windows holds it: string types in UTF-16 little-endian
    // with their terminator, numbers little-endian, binary data as written.
    std::string data;
};

// Values of one key, by name folded to lower case ("" is the default value).
using RegistryFileValues = std::map<std::u16string, RegistryFileValue>;

// How much of a registry file is read at all. A real system.reg holds a few
// megabytes in lines of at most a few kilobytes; a file or a line far beyond
// that is damaged, and reading it whole would only cost memory and time.
struct RegistryFileLimits {
    std::uintmax_t maxFileBytes = std::uintmax_t{256} << 20;  // the whole file
    std::size_t maxLineBytes = std::size_t{1} << 20;          // one line, continuations joined
};

enum class RegistryFileStatus {
    Found,      // the key exists (a key that only has subkeys too, with no values)
    NoSuchKey,  // the file has no such key
    TooLarge,   // the file goes on past maxFileBytes: unreadable as a whole
};

struct RegistryFileKey {
    RegistryFileStatus status = RegistryFileStatus::NoSuchKey;
    RegistryFileValues values;  // for Found
    // Lines longer than maxLineBytes met in the key's own section, skipped
    // like any line the reader does not understand; a section header among
    // them ends the key. Long lines elsewhere are passed over uncounted.
    std::size_t longLinesSkipped = 0;
};

// Reads the values of `keyPath` ("Software\Microsoft\...", any case) from
// a registry file in Wine's text format. Lines the reader does not
// understand are skipped, as Wine skips them. A section header is compared
// with the key as it is read, and one that cannot name the key is rejected
// at its first differing character, without decoding the rest of it.
RegistryFileKey ReadRegistryFileKey(std::istream& file, std::string_view keyPath,
                                    const RegistryFileLimits& limits = {});
// The same for several keys in one pass over the file: the result for each
// key, in the order asked, is what ReadRegistryFileKey gives for it.
std::vector<RegistryFileKey> ReadRegistryFileKeys(std::istream& file, const std::vector<std::string_view>& keyPaths,
                                                  const RegistryFileLimits& limits = {});

// The Windows error codes this reader answers with.
constexpr long kRegistryFileNotFound = 2;   // ERROR_FILE_NOT_FOUND
constexpr long kRegistryAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr long kRegistryInvalidHandle = 6;  // ERROR_INVALID_HANDLE
constexpr long kRegistryMoreData = 234;     // ERROR_MORE_DATA
constexpr long kRegistryBadFile = 1009;     // ERROR_BADDB: the file is too large to be read

// HKEY_LOCAL_MACHINE read from the prefix's system.reg. Only that root is
// known (other roots answer "not found"); the file is read afresh at each
// open, so a prefix created or changed while the program runs is seen.
// Being read-only, it refuses any open that asks for more than KEY_READ.
// A file over the limits' size opens nothing (kRegistryBadFile); a value
// whose size a 32-bit count cannot hold is never handed over.
//
// `keysReadTogether`: keys that are opened one after the other, such as the
// two of the System Information lookup. Opening one of them reads the file
// once for all of them, and the very next open, if it is for another of
// them and the file is still the one read (same inode, size, modification
// and change times), takes that key from the same pass instead of reading
// the file again. Any other open reads the file afresh.
class WineRegistry : public RegistryApi {
public:
    explicit WineRegistry(WineEnvironment environment, RegistryFileLimits limits = {},
                          std::vector<std::string> keysReadTogether = {});

    long OpenKey(std::uint32_t root, const std::string& keyName, std::uint32_t access, RegistryHandle& handle) override;
    long QueryValue(RegistryHandle key, const std::string& valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override;
    long CloseKey(RegistryHandle key) override;

private:
    struct OpenKeyValues {
        std::string name;  // as asked for, for the diagnosis
        RegistryFileValues values;
    };

    // Which file a pass read: a file replaced or written since differs in
    // one of these.
    struct FileIdentity {
        std::uintmax_t device = 0;
        std::uintmax_t inode = 0;
        std::uintmax_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedSeconds = 0;
        std::int64_t changedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    // The keys of the last pass that the open which made it did not ask for.
    struct KeptKey {
        std::u16string name;  // folded
        RegistryFileKey key;
    };

    WineEnvironment environment_;
    RegistryFileLimits limits_;
    std::vector<std::string> keysReadTogether_;
    std::vector<std::u16string> foldedTogether_;
    std::filesystem::path keptFrom_;
    FileIdentity keptIdentity_;
    std::vector<KeptKey> kept_;
    std::map<RegistryHandle, OpenKeyValues> openKeys_;
    RegistryHandle nextHandle_ = 1;
};

}  // namespace tapirel
