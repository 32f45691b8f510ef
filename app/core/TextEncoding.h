#pragma once
// The text conversions the registry and Wine prefix code need: the program's
// texts are UTF-8, Windows keeps names and string values as UTF-16, and the
// registry calls hand string data over in the ANSI code page, Windows-1252
// on the Western European systems this program was written for.
#include <string>
#include <string_view>

namespace tapirel {

// Bytes that are not valid UTF-8 are taken one by one as Latin-1, so a
// hand-edited file in an 8-bit encoding still reads sensibly.
std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Characters that Windows-1252 lacks become '?', as the ANSI registry calls
// make them.
std::string Utf16ToWindows1252(std::u16string_view text);
// The five bytes Windows-1252 leaves undefined map to the C1 controls of the
// same code, as Windows maps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// Names of keys, values and files compare without regard to case in Windows.
// The folding covers ASCII and the accented letters of Latin-1, which is
// every letter these names use in practice.
std::u16string FoldCase(std::u16string_view text);
// The same folding, one UTF-16 unit at a time.
char16_t FoldCaseUnit(char16_t unit);
bool EqualIgnoringCase(std::string_view utf8Left, std::string_view utf8Right);

}  // namespace tapirel
