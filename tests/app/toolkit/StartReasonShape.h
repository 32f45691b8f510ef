#pragma once
// What every program starter's reason looks like, on every platform: the
// tools window puts it after "Impossible de démarrer « Regedit » : ", so it
// is one French clause that starts in lower case (a name such as Wine keeps
// its capital), ends with a full stop, never says "Impossible de démarrer"
// again, never hands the user a bare error number, and spaces its colons and
// guillemets with non-breaking spaces as French typesetting wants.
#include <string>

namespace tapirel::testing {

// Empty when `reason` has that shape; otherwise what is wrong with it.
inline std::string StartReasonProblem(const std::string& reason) {
    const std::string nbsp = "\u00A0";
    if (reason.empty()) return "empty reason";
    if (reason.back() != '.') return std::string("no final full stop: ") + reason;
    if (reason.find("Impossible de démarrer") != std::string::npos) {
        return std::string("repeats the window's phrase: ") + reason;
    }
    if (reason.find("erreur Windows") != std::string::npos) {
        return std::string("a bare Windows error number: ") + reason;
    }
    const unsigned char first = static_cast<unsigned char>(reason[0]);
    const bool asciiCapital = first >= 'A' && first <= 'Z';
    // À to Þ in UTF-8.
    const bool accentedCapital = first == 0xC3 && reason.size() > 1 && static_cast<unsigned char>(reason[1]) >= 0x80 &&
                                 static_cast<unsigned char>(reason[1]) <= 0x9E;
    if ((asciiCapital || accentedCapital) && reason.rfind("Wine ", 0) != 0 && reason.rfind("Wine,", 0) != 0) {
        return std::string("starts a new sentence: ") + reason;
    }
    for (std::size_t at = reason.find("«"); at != std::string::npos; at = reason.find("«", at + 1)) {
        if (reason.compare(at + std::string("«").size(), nbsp.size(), nbsp) != 0) {
            return std::string("no non-breaking space after «: ") + reason;
        }
    }
    for (std::size_t at = reason.find("»"); at != std::string::npos; at = reason.find("»", at + 1)) {
        if (at < nbsp.size() || reason.compare(at - nbsp.size(), nbsp.size(), nbsp) != 0) {
            return std::string("no non-breaking space before »: ") + reason;
        }
    }
    // A colon that introduces what follows ("…\u00A0: lancez …"); a drive's
    // colon inside a name ("C:\…") is followed by no blank.
    for (std::size_t at = reason.find(": "); at != std::string::npos; at = reason.find(": ", at + 1)) {
        if (at < nbsp.size() || reason.compare(at - nbsp.size(), nbsp.size(), nbsp) != 0) {
            return std::string("no non-breaking space before a colon: ") + reason;
        }
    }
    if (reason.find(" :") != std::string::npos) {
        return std::string("an ordinary space before a colon: ") + reason;
    }
    return {};
}

}  // namespace tapirel::testing
