#pragma once
// What a harness does when an invariant breaks: print what broke and abort,
// which libFuzzer records as a crash and saves the input that caused it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tapirel::fuzzing {

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "\n*** invariant broken: %s", what);
    if (!detail.empty()) std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    std::abort();
}

// Printable form of arbitrary bytes, for the messages above.
inline std::string Printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    if (bytes.size() > 200) out += "...";
    return out;
}

}  // namespace tapirel::fuzzing

#define FUZZ_CHECK(condition, detail)                                   \
    do {                                                                \
        if (!(condition)) ::tapirel::fuzzing::Fail(#condition, detail); \
    } while (false)
