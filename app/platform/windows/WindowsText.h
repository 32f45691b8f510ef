#pragma once
#include "app/platform/BackendOnly.h"
// Text at the Windows API boundary. The program's texts are UTF-8; the W
// functions take UTF-16 and the A functions (the registry calls) take the
// ANSI code page. Windows-only.
#include <optional>
#include <string>
#include <string_view>

namespace tapirel::windows {

// Nothing when `text` is not valid UTF-8: a broken byte sequence must not
// turn silently into another path or key name.
std::optional<std::wstring> Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Nothing when `text` is not valid UTF-8 or holds a character that the ANSI
// code page cannot hold exactly. Windows would otherwise put a look-alike
// ("best fit") or "?" in its place, and a key name read that way names a
// different key.
std::optional<std::string> Utf8ToAnsi(std::string_view text);
// Every byte sequence converts; embedded NULs stay where they are.
std::string AnsiToUtf8(std::string_view bytes);

// "erreur Windows 5" for the messages of the backends' exceptions.
std::string WindowsErrorText(unsigned long code);
// The system's own sentence for an error code (FormatMessageW), in the
// user's language, without its line break; empty when the system has none.
std::string WindowsErrorMessage(unsigned long code);

}  // namespace tapirel::windows
