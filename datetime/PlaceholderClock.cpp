// Placeholder until the clock backends exist.
#include <ctime>

#include "datetime/SystemClock.h"

namespace tapirel {
namespace {
class ReadOnlyClock : public SystemClock {
public:
    LocalDateTime Now() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // tm_year counts from 1900 and tm_mon from 0, which is why the offsets are added below.
        localtime_r(&now, &local);
        return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min, local.tm_sec};
    }
    // Every date change is refused by throwing DateChangeError.
    void SetDate(const CalendarDate&) override { throw DateChangeError("not available"); }
};
}  // namespace
std::unique_ptr<SystemClock> CreateNativeSystemClock() { return std::make_unique<ReadOnlyClock>(); }
}  // namespace tapirel
