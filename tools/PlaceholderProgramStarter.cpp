// Placeholder until the program start backends exist.
#include "app/ProgramStarter.h"

namespace tapirel {
namespace {
class RefusingStarter : public ProgramStarter {
public:
    void StartProgram(const std::string& path) override { throw ProgramStartError("not available: " + path); }
};
}  // namespace
std::unique_ptr<ProgramStarter> CreateNativeProgramStarter() { return std::make_unique<RefusingStarter>(); }
}  // namespace tapirel
