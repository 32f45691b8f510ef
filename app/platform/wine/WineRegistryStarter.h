#pragma once
#include "app/platform/BackendOnly.h"
// Starting the program a registry value names, on a system without Windows.
#include <chrono>
#include <memory>
#include <string>

#include "app/core/ProgramStarter.h"
#include "app/platform/linux/PosixProgramStarter.h"
#include "app/platform/wine/WinePrefix.h"

namespace tapirel {

// The registry here is the prefix's system.reg, which any program run in
// the prefix may write. What a value names is run under Wine and only under
// Wine, and only when it is a Windows program (WindowsProgramRefusal), so
// that no value can make this side run a native program: Wine itself runs a
// native program or script it is handed as such. A path of any other form
// than RegistryPathRefusal accepts is refused before anything is looked up;
// each refusal is told to the diagnosis. The tools window's fixed paths do
// not come this way: they go to the plain starter.
class WineRegistryStarter : public ProgramStarter {
public:
    explicit WineRegistryStarter(WineEnvironment environment,
                                 std::chrono::milliseconds watchWindow = kEarlyFailureWindow);

    std::unique_ptr<StartedProgram> StartProgram(const std::string& path) override;

private:
    PosixProgramStarter wine_;
};

}  // namespace tapirel
