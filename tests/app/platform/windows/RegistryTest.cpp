// The registry backend on the real advapi32 calls, and GetKeyValue read
// through it, on a key of the test's own under HKEY_CURRENT_USER.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "about/SystemInformation.h"
#include "app/core/RegistryApi.h"
#include "app/platform/NativePlatform.h"
#include "tests/app/platform/windows/WindowsTestSupport.h"

namespace tapirel::testing {
namespace {

// HKEY_CURRENT_USER's predefined value as a plain 32-bit number, because the backend takes its
// root as std::uint32_t rather than an HKEY.
constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;

// Exact bytes from a literal, inner NULs included, the literal's own
// terminator left out.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the terminator the compiler adds, so N - 1 bytes are kept: Bytes("abc\0") has N = 5
    // and gives the four bytes a, b, c, NUL.
    return std::string(text, N - 1);
}

// Text for which the ANSI conversions below are known: Windows-1252 holds
// "é" as the single byte E9 and has no "Ā".
bool AnsiIsWindows1252() { return GetACP() == 1252; }

// A key of the test's own under HKEY_CURRENT_USER, deleted with its values.
class ScratchKey {
public:
    ScratchKey() {
        // Shared by all keys in this process, so two keys built in one test run get different
        // paths, such as "...-<pid>-0" and then "...-<pid>-1".
        static int counter = 0;
        // Directly below Software, so that test processes running side by
        // side share no key they might create or delete under each other.
        path_ =
            L"Software\\TapirelXP-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        // Removes a key left by an earlier process with the same id and counter, so no old values
        // or subkeys leak into the case.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
            ERROR_SUCCESS) {
            // A failed create leaves key_ null; ok() reports it, and every test asserts ok()
            // before touching the key.
            key_ = nullptr;
        }
    }
    // Closes the handle first and then deletes the whole tree, subkeys made by MakeSubkey
    // included.
    ~ScratchKey() {
        if (key_ != nullptr) RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    // Copying is forbidden, because two copies would close the same HKEY twice and each would
    // delete the key from under the other.
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    bool ok() const { return key_ != nullptr; }
    // Relative to HKEY_CURRENT_USER and narrowed, which is the form the backend's OpenKey and
    // GetKeyValue take.
    std::string path() const { return Narrow(path_); }

    // Stores exactly `bytes`. A guard byte follows them in memory: Windows
    // adds a terminator to a text whose next byte happens to be NUL, and an
    // unterminated text must stay unterminated.
    bool SetBytes(const std::string& name, DWORD type, const std::string& bytes) const {
        // The "X" is only in memory: the size passed is bytes.size(), so the stored value never
        // includes it.
        std::string guarded = bytes + "X";
        return RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(guarded.data()),
                              static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    }
    // Stores UTF-16 text, `text` with its terminator.
    bool SetWide(const std::string& name, DWORD type, const std::wstring& text) const {
        // The size counts the terminator; on Windows, where wchar_t is two bytes, L"abc" is stored
        // as 8 bytes.
        return RegSetValueExW(key_, Widen(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    // Creates the subkey and closes it at once; the tests only need it to exist.
    bool MakeSubkey(const std::wstring& name) const {
        HKEY subkey = nullptr;
        if (RegCreateKeyExW(key_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &subkey, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(subkey);
        return true;
    }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

struct StoredValue {
    const char* name;
    DWORD type;
    std::string bytes;                 // stored exactly, unless `wide` is set
    std::optional<std::wstring> wide;  // stored as UTF-16 text
};

// Every value is stored under the name "valeur", the name each test then reads back.
bool Store(const ScratchKey& key, const StoredValue& value) {
    return value.wide ? key.SetWide("valeur", value.type, *value.wide)
                      : key.SetBytes("valeur", value.type, value.bytes);
}

// ---- The backend's three calls -------------------------------------------

struct QueryCase {
    StoredValue stored;
    // Compared with QueryValue's return; for any result other than success, type and bytes go
    // unchecked.
    long result;           // of QueryValue, with a buffer of 1024 bytes
    std::string expected;  // the bytes written, when read
    bool needsWindows1252;
};
void PrintTo(const QueryCase& row, std::ostream* out) { *out << row.stored.name; }

class RegistryQueryTest : public ::testing::TestWithParam<QueryCase> {};

// Writes through the wide or exact-bytes API, then opens, queries and closes through the backend,
// which hands the value back in ANSI form.
TEST_P(RegistryQueryTest, GivesTheStoredBytesAndTypeAsTheAnsiCallReturnsThem) {
    const QueryCase& row = GetParam();
    // Skipping happens before a key is created, so a skipped case leaves nothing behind.
    if (row.needsWindows1252 && !AnsiIsWindows1252()) GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    const ScratchKey key;
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(Store(key, row.stored));

    const auto registry = CreateNativeRegistry();
    RegistryHandle handle = 0;
    ASSERT_EQ(registry->OpenKey(kHkeyCurrentUser, key.path(), kKeyRead, handle), kRegistrySuccess);
    ASSERT_NE(handle, 0u);
    // The 0xAA filler makes any stray byte show up; only the first `size` bytes are compared.
    std::vector<unsigned char> buffer(kRegistryValueCapacity, 0xAA);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::uint32_t size = kRegistryValueCapacity;
    std::uint32_t type = 0;
    EXPECT_EQ(registry->QueryValue(handle, "valeur", type, buffer.data(), size), row.result);
    if (row.result == kRegistrySuccess) {
        EXPECT_EQ(type, row.stored.type);
        // Stops the test before a size beyond the buffer could be used to build the string.
        ASSERT_LE(size, kRegistryValueCapacity);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), size), row.expected);
    }
    // The handle is closed whether or not the query succeeded.
    EXPECT_EQ(registry->CloseKey(handle), kRegistrySuccess);
}

// Capacity - 1 letters plus a NUL fill the buffer exactly; the next string is one byte longer and
// cannot fit.
const std::string kCapacityText = std::string(kRegistryValueCapacity - 1, 'a') + '\0';
const std::string kOverCapacityText = std::string(kRegistryValueCapacity, 'a') + '\0';

// Bytes come back as stored, with no terminator added or dropped and inner zeros kept; a value one
// byte over the buffer gives ERROR_MORE_DATA, and UTF-16 text comes back converted to the ANSI
// code page.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryQueryTest,
    ::testing::Values(
        QueryCase{{"Terminated", REG_SZ, Bytes("C:\\Outils\\MSINFO32.EXE\0"), {}},
                  0,
                  Bytes("C:\\Outils\\MSINFO32.EXE\0"),
                  false},
        QueryCase{{"Unterminated", REG_SZ, Bytes("C:\\Outils"), {}}, 0, Bytes("C:\\Outils"), false},
        QueryCase{{"TwoTerminators", REG_SZ, Bytes("abc\0\0"), {}}, 0, Bytes("abc\0\0"), false},
        QueryCase{{"ExpandableText", REG_EXPAND_SZ, Bytes("%SystemRoot%\\system32\0"), {}},
                  0,
                  Bytes("%SystemRoot%\\system32\0"),
                  false},
        QueryCase{{"Number", REG_DWORD, Bytes("\x78\x56\x34\x12"), {}}, 0, Bytes("\x78\x56\x34\x12"), false},
        QueryCase{{"BinaryWithZeros", REG_BINARY, Bytes("\x00\x01\x00\x02"), {}}, 0, Bytes("\x00\x01\x00\x02"), false},
        QueryCase{{"Empty", REG_SZ, "", {}}, 0, "", false},
        QueryCase{{"ExactlyTheBuffer", REG_SZ, kCapacityText, {}}, 0, kCapacityText, false},
        QueryCase{{"OneByteOverTheBuffer", REG_SZ, kOverCapacityText, {}}, ERROR_MORE_DATA, "", false},
        QueryCase{{"LongBinary", REG_BINARY, std::string(kRegistryValueCapacity + 1, '\x01'), {}},
                  ERROR_MORE_DATA,
                  "",
                  false},
        // Stored as UTF-16, read in the ANSI code page.
        QueryCase{{"AccentedText", REG_SZ, "", L"C:\\Programmes\\été"}, 0, Bytes("C:\\Programmes\\\xE9t\xE9\0"), true}),
    [](const ::testing::TestParamInfo<QueryCase>& row) { return std::string(row.param.stored.name); });

TEST(RegistryText, AnsiBytesComeBackAsUtf8) {
    if (!AnsiIsWindows1252()) GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    // The terminator passes through unchanged, and each E9 byte becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(CreateNativeRegistry()->AnsiToUtf8(Bytes("C:\\Programmes\\\xE9t\xE9\0")),
              Bytes("C:\\Programmes\\\xC3\xA9t\xC3\xA9\0"));
}

struct OpenCase {
    const char* name;
    std::uint32_t root;
    // Appended as is, so a row's leading backslash makes it a subkey of the scratch key; an empty
    // string opens the scratch key itself.
    std::string below;  // appended to the scratch key's path
    long result;
    bool needsWindows1252;
};
void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

class RegistryOpenTest : public ::testing::TestWithParam<OpenCase> {};

// The scratch key gets the subkeys "A" and "Sous-clé"; only the exact name under the exact root
// may open.
TEST_P(RegistryOpenTest, OpensOnlyTheKeyNamed) {
    const OpenCase& row = GetParam();
    // Only the accented rows need Windows-1252, since their names pass through the ANSI code page.
    if (row.needsWindows1252 && !AnsiIsWindows1252()) GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    const ScratchKey key;
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.MakeSubkey(L"A"));
    ASSERT_TRUE(key.MakeSubkey(L"Sous-clé"));

    const auto registry = CreateNativeRegistry();
    RegistryHandle handle = 0;
    EXPECT_EQ(registry->OpenKey(row.root, key.path() + row.below, kKeyRead, handle), row.result);
    if (row.result == kRegistrySuccess) {
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(registry->CloseKey(handle), kRegistrySuccess);
    } else {
        // A failed open must leave the handle at 0, so a caller never gets a stale number to use.
        EXPECT_EQ(handle, 0u);
    }
}

// An unknown root number and 0 both give ERROR_INVALID_HANDLE; NulInName is built with an explicit
// length of 4, so the NUL stays inside the string instead of ending the literal.
INSTANTIATE_TEST_SUITE_P(
    Keys, RegistryOpenTest,
    ::testing::Values(OpenCase{"OwnKey", kHkeyCurrentUser, "", 0, false},
                      OpenCase{"Subkey", kHkeyCurrentUser, "\\A", 0, false},
                      OpenCase{"AccentedSubkey", kHkeyCurrentUser, "\\Sous-clé", 0, true},
                      OpenCase{"MissingSubkey", kHkeyCurrentUser, "\\Absente", ERROR_FILE_NOT_FOUND, false},
                      // The root counts: the same path below the machine's root is not there.
                      OpenCase{"OtherRoot", kHkeyLocalMachine, "", ERROR_FILE_NOT_FOUND, false},
                      OpenCase{"NotAPredefinedRoot", 0x12345678u, "", ERROR_INVALID_HANDLE, false},
                      OpenCase{"NoRoot", 0, "", ERROR_INVALID_HANDLE, false},
                      // Windows-1252 has no "Ā"; its best fit would be "A", another key.
                      OpenCase{"CharacterTheCodePageLacks", kHkeyCurrentUser, "\\\xC4\x80",
                               ERROR_NO_UNICODE_TRANSLATION, true},
                      // A NUL would end the name early, at "...\A".
                      OpenCase{"NulInName", kHkeyCurrentUser, std::string("\\A\0B", 4), ERROR_INVALID_PARAMETER, false},
                      OpenCase{"NotUtf8", kHkeyCurrentUser, "\\\xFF", ERROR_NO_UNICODE_TRANSLATION, false}),
    [](const ::testing::TestParamInfo<OpenCase>& row) { return std::string(row.param.name); });

// The handle's number is reused after CloseKey and must no longer read; closing 0 must fail too.
TEST(RegistryHandles, AClosedKeyCannotBeReadAndNoKeyCannotBeClosed) {
    const ScratchKey key;
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetBytes("valeur", REG_SZ, Bytes("abc\0")));
    const auto registry = CreateNativeRegistry();
    RegistryHandle handle = 0;
    ASSERT_EQ(registry->OpenKey(kHkeyCurrentUser, key.path(), kKeyRead, handle), kRegistrySuccess);
    ASSERT_EQ(registry->CloseKey(handle), kRegistrySuccess);

    // Sixteen bytes would hold "abc\0"; the query is expected to fail anyway.
    unsigned char buffer[16] = {};
    std::uint32_t size = sizeof buffer;
    std::uint32_t type = 0;
    EXPECT_NE(registry->QueryValue(handle, "valeur", type, buffer, size), kRegistrySuccess);
    EXPECT_NE(registry->CloseKey(0), kRegistrySuccess);
}

// ---- GetKeyValue over the real calls -----------------------------------

struct LookupCase {
    // The code checks the type, not the name: a REG_NONE row stores nothing, so the value is
    // missing.
    StoredValue stored;  // name "": nothing stored
    bool found;
    std::string keyVal;  // afterwards; it holds "avant" before
    bool needsWindows1252;
};
void PrintTo(const LookupCase& row, std::ostream* out) { *out << row.stored.name; }

class GetKeyValueTest : public ::testing::TestWithParam<LookupCase> {};

// The lookup must return whether it found the value and leave keyName and valueName as they were,
// and `keyVal` must end as the row says.
TEST_P(GetKeyValueTest, ReadsTheValueAsText) {
    const LookupCase& row = GetParam();
    if (row.needsWindows1252 && !AnsiIsWindows1252()) GTEST_SKIP() << "the ANSI code page is not Windows-1252";
    const ScratchKey key;
    ASSERT_TRUE(key.ok());
    // Storing is skipped for REG_NONE, which is how the Missing row gets an absent value.
    if (row.stored.type != REG_NONE) {
        ASSERT_TRUE(Store(key, row.stored));
    }

    const auto registry = CreateNativeRegistry();
    std::string keyName = key.path();
    std::string valueName = "valeur";
    std::string keyVal = "avant";
    EXPECT_EQ(GetKeyValue(*registry, kHkeyCurrentUser, keyName, valueName, keyVal), row.found);
    EXPECT_EQ(keyVal, row.keyVal);
    EXPECT_EQ(keyName, key.path());
    EXPECT_EQ(valueName, "valeur");
}

// Two terminators come back as text with one NUL still in it, and the DWORD bytes 78 56 34 12 read
// little-endian as 0x12345678, printed as 305419896. An expandable text is found but leaves
// "avant" untouched, a value over the buffer is not found and empties the text, and an accented
// text comes back as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Values, GetKeyValueTest,
    ::testing::Values(
        LookupCase{
            {"Terminated", REG_SZ, Bytes("C:\\Outils\\MSINFO32.EXE\0"), {}}, true, "C:\\Outils\\MSINFO32.EXE", false},
        LookupCase{{"Unterminated", REG_SZ, Bytes("C:\\Outils"), {}}, true, "C:\\Outils", false},
        LookupCase{{"TwoTerminators", REG_SZ, Bytes("abc\0\0"), {}}, true, Bytes("abc\0"), false},
        // Found, but not a plain text: what the caller held stays.
        LookupCase{{"ExpandableText", REG_EXPAND_SZ, Bytes("%SystemRoot%\\system32\0"), {}}, true, "avant", false},
        LookupCase{{"Number", REG_DWORD, Bytes("\x78\x56\x34\x12"), {}}, true, "305419896", false},
        LookupCase{
            {"ExactlyTheBuffer", REG_SZ, kCapacityText, {}}, true, std::string(kRegistryValueCapacity - 1, 'a'), false},
        LookupCase{{"OneByteOverTheBuffer", REG_SZ, kOverCapacityText, {}}, false, "", false},
        LookupCase{{"Missing", REG_NONE, "", {}}, false, "", false},
        LookupCase{{"AccentedText", REG_SZ, "", L"C:\\Programmes\\été"}, true, "C:\\Programmes\\été", true}),
    [](const ::testing::TestParamInfo<LookupCase>& row) { return std::string(row.param.stored.name); });

// The key name is never created here, so the lookup fails at the open; the text is emptied even
// so.
TEST(GetKeyValueKeys, AMissingKeyIsNotFoundAndEmptiesTheText) {
    const auto registry = CreateNativeRegistry();
    std::string keyName = "Software\\TapirelXP-test-absente";
    std::string valueName = "valeur";
    std::string keyVal = "avant";
    EXPECT_FALSE(GetKeyValue(*registry, kHkeyCurrentUser, keyName, valueName, keyVal));
    EXPECT_EQ(keyVal, "");
}

// An empty REG_SZ throws EmptyRegistryValueError instead of returning false, unlike the missing
// and oversized cases.
TEST(GetKeyValueKeys, AnEmptyValueIsAFailureOfTheLookup) {
    const ScratchKey key;
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.SetBytes("valeur", REG_SZ, ""));
    const auto registry = CreateNativeRegistry();
    std::string keyName = key.path();
    std::string valueName = "valeur";
    std::string keyVal = "avant";
    EXPECT_THROW(GetKeyValue(*registry, kHkeyCurrentUser, keyName, valueName, keyVal), EmptyRegistryValueError);
}

}  // namespace
}  // namespace tapirel::testing
