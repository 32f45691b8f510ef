#pragma once
// Whether a process a test started has ended, for the tests that check that
// nothing they start outlives them. Linux only (/proc).
#include <sys/types.h>

#include <fstream>
#include <string>

namespace tapirel::testing {

// Gone, or a zombie nobody has reaped yet: an orphan is adopted by the
// system's first process, which in a container need not reap it.
inline bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state follows the command name, which is in parentheses and may hold any character.
    const auto close = line.rfind(')');
    return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0;
}

}  // namespace tapirel::testing
