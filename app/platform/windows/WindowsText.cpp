/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page for the Windows API, and turns
 * Windows error codes into text. ToWide and FromWide each make the usual two calls to the Windows
 * converter: one without a buffer to learn the size, then one that fills a buffer of exactly that
 * size. The public functions wrap them, and Utf8ToAnsi goes through UTF-16 on the way. The checked
 * conversions report failure as an empty optional; WideToUtf8, AnsiToUtf8 and WindowsErrorMessage
 * give an empty string instead.
 */
#include "app/platform/windows/WindowsText.h"

#include <windows.h>

#include <limits>

namespace tapirel::windows {
namespace {

// The Windows converters take lengths as int, so a longer text is refused rather than cut short by
// the cast.
bool FitsInInt(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

// Lengths are passed explicitly, never -1, so that embedded NULs convert too
// and no terminator is added.
std::optional<std::wstring> ToWide(UINT codePage, DWORD flags, std::string_view text) {
    if (text.empty()) return std::wstring();
    if (!FitsInInt(text.size())) return std::nullopt;
    const int length = static_cast<int>(text.size());
    // With a null buffer the call returns how many UTF-16 units are needed; with
    // MB_ERR_INVALID_CHARS a broken UTF-8 sequence makes it return 0, which is refused.
    const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    // A second pass that writes a different count than the first one predicted counts as a
    // failure.
    if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed) != needed) return std::nullopt;
    return wide;
}

// `exact`: refuse any character the code page does not hold as such.
std::optional<std::string> FromWide(UINT codePage, std::wstring_view wide, bool exact) {
    if (wide.empty()) return std::string();
    if (!FitsInInt(wide.size())) return std::nullopt;
    const int length = static_cast<int>(wide.size());
    // The UTF-8 code page rejects the default-character arguments; it holds
    // every character anyway.
    const bool checkDefault = exact && codePage != CP_UTF8;
    // WC_NO_BEST_FIT_CHARS stops look-alike replacements, and usedDefault reports any "?" the code
    // page had to put in; together they make a conversion exact.
    const DWORD flags = checkDefault ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = checkDefault ? &usedDefault : nullptr;
    const int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, usedDefaultOut);
    // The flag is checked after each pass, so a single character missing from the code page
    // refuses the whole text.
    if (needed <= 0 || usedDefault) return std::nullopt;
    std::string text(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), length, text.data(), needed, nullptr, usedDefaultOut) !=
            needed ||
        usedDefault) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::wstring> Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text); }

// A failed conversion becomes an empty string here, never an exception.
std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text, false).value_or(std::string()); }

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    const auto wide = Utf8ToWide(text);
    if (!wide) return std::nullopt;
    // Two steps, two ways to refuse: broken UTF-8 stops the first, a character the ANSI code page
    // lacks stops the second.
    return FromWide(CP_ACP, *wide, true);
}

std::string AnsiToUtf8(std::string_view bytes) {
    // Flags 0 with the ANSI code page means no byte sequence is rejected, so only a size overflow
    // or a system failure yields the empty string.
    const auto wide = ToWide(CP_ACP, 0, bytes);
    return wide ? WideToUtf8(*wide) : std::string();
}

std::string WindowsErrorText(unsigned long code) { return "erreur Windows " + std::to_string(code); }

std::string WindowsErrorMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    // No inserts: a message with "%1" in it would otherwise read arguments
    // that were never given.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code the system has no message for comes back as length 0, giving an empty string.
    if (length == 0 || buffer == nullptr) return std::string();
    std::wstring text(buffer, length);
    // The buffer was allocated by FormatMessageW, so it is released with LocalFree once it has
    // been copied into `text`.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    // The trailing line break and spaces have already been stripped, so for example "Access is
    // denied.\r\n" becomes "Access is denied.".
    return WideToUtf8(text);
}

}  // namespace tapirel::windows
