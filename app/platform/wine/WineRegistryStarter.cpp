/*
 * Starts a program named by a registry path under Wine, first refusing any path that
 * RegistryPathRefusal objects to, with a diagnosis and a ProgramStartError.
 */
#include "app/platform/wine/WineRegistryStarter.h"

#include "app/core/Diagnostics.h"

namespace tapirel {

WineRegistryStarter::WineRegistryStarter(WineEnvironment environment, std::chrono::milliseconds watchWindow)
    : wine_(std::move(environment), watchWindow) {}

std::unique_ptr<StartedProgram> WineRegistryStarter::StartProgram(const std::string& path) {
    // The refusal text follows "it" in the message, and the same detail goes to both the diagnosis
    // and the thrown error.
    if (const auto refusal = RegistryPathRefusal(path)) {
        const std::string detail = "\"" + std::string(path.c_str()) + "\" from the registry not started: it " +
                                   *refusal + " (only a drive-letter path \"X:\\...\" without \"..\" is, under Wine)";
        Diagnose(DiagnosticTopic::ProgramStart, detail);
        throw ProgramStartError(StartFailure{StartRefusal::RegistryPathForm, path, {}, 0, {}, false}, detail);
    }
    return wine_.StartUnderWine(path, WineFiles::WindowsProgramsOnly);
}

}  // namespace tapirel
