#pragma once
#include "app/platform/BackendOnly.h"
// The system clock on Linux. Reading is local time from the C library;
// setting goes through the system's time service (org.freedesktop.timedate1)
// on the system bus, which asks the desktop for an administrator's
// authorisation as the desktop's own date settings do. Where no such service
// answers, the clock is set directly, which only succeeds for a process that
// has the right (CAP_SYS_TIME); otherwise the change is refused.
#include <ctime>
#include <functional>

#include <QObject>
#include <QString>

#include "app/core/SystemClock.h"

namespace tapirel {

// What the backend touches outside itself, so that tests can stand in for
// the real clock and the real system bus.
struct LinuxClockAccess {
    // The real-time clock's current reading.
    std::function<timespec()> readClock;
    // Sets the real-time clock; gives 0 or an errno value (EPERM without the right).
    std::function<int(const timespec&)> setClock;
    // Address of the bus that carries the time service; empty: the system bus.
    QString busAddress;
};

// The real clock (clock_gettime and clock_settime on CLOCK_REALTIME) and the system bus.
LinuxClockAccess NativeClockAccess();

class LinuxSystemClock : public SystemClock {
public:
    explicit LinuxSystemClock(LinuxClockAccess access);
    ~LinuxSystemClock() override;

    LocalDateTime Now() override;
    // Answers from the event loop once the time service has answered; the
    // clock is set directly only where no service is there to ask.
    // The time service asks for the right through the desktop's own
    // authorisation agent, which places its prompt itself.
    void SetDate(const CalendarDate& date, NativeWindowId askingWindow, DateChangeReply reply) override;

    // How long to wait for the time service. The service answers only once
    // the user has answered the desktop's authorisation prompt, so this is
    // long enough to type a password, not the bus's usual 25 seconds.
    static constexpr int kReplyTimeoutMs = 2 * 60 * 1000;

private:
    class PendingChange;

    DateChangeAnswer SetDirectly(const CalendarDate& date);

    LinuxClockAccess access_;
    // The changes waiting for the service's answer: destroyed with the
    // backend, and their answers with them.
    QObject pending_;
};

}  // namespace tapirel
