#include "app/platform/wine/WineRegistryStarter.h"

#include "app/core/Diagnostics.h"

namespace tapirel {

WineRegistryStarter::WineRegistryStarter(WineEnvironment environment, std::chrono::milliseconds watchWindow)
    : wine_(std::move(environment), watchWindow) {}

std::unique_ptr<StartedProgram> WineRegistryStarter::StartProgram(const std::string& path) {
    if (const auto refusal = RegistryPathRefusal(path)) {
        const std::string shown(path.c_str());
        Diagnose(DiagnosticTopic::ProgramStart,
                 "\"" + shown + "\" from the registry not started: it " + *refusal +
                     " (only a drive-letter path \"X:\\...\" without \"..\" is, under Wine)");
        throw ProgramStartError(
            "le chemin «\u00A0" + shown +
            "\u00A0» lu dans le registre n'est pas un chemin Windows de la forme «\u00A0X:\\…\u00A0» "
            "sans «\u00A0..\u00A0».");
    }
    return wine_.StartUnderWine(path, WineFiles::WindowsProgramsOnly);
}

}  // namespace tapirel
