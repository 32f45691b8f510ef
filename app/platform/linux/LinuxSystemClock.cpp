#include "app/platform/linux/LinuxSystemClock.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include "app/core/Diagnostics.h"
#include "app/core/LocalTime.h"
#include "app/platform/NativePlatform.h"

namespace tapirel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

enum class ServiceOutcome { Done, Absent, Refused };

struct ServiceAnswer {
    ServiceOutcome outcome = ServiceOutcome::Done;
    DateChangeRefusal reason = DateChangeRefusal::Failed;
    std::string detail;
};

// What a D-Bus error from the time service means for the user.
ServiceAnswer ReadServiceError(const QString& name, const QString& message) {
    ServiceAnswer answer{ServiceOutcome::Refused, DateChangeRefusal::Failed,
                         (name + QStringLiteral(": ") + message).toStdString()};
    // Nobody owns the name and nothing can start it: the service is absent.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
        name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))) {
        answer.outcome = ServiceOutcome::Absent;
        answer.reason = DateChangeRefusal::NoService;
    } else if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
               name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
               name == QLatin1String("org.freedesktop.DBus.Error.AuthFailed") ||
               name.startsWith(QLatin1String("org.freedesktop.PolicyKit1.Error."))) {
        answer.reason = DateChangeRefusal::NotAuthorised;
    } else if (name == QLatin1String("org.freedesktop.timedate1.AutomaticTimeSyncEnabled")) {
        answer.reason = DateChangeRefusal::AutomaticTimeSync;
    } else if (name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")) {
        // The service's answer to a time before 1970 or beyond what the kernel holds.
        answer.reason = DateChangeRefusal::OutOfRange;
    } else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
               name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
               name == QLatin1String("org.freedesktop.DBus.Error.TimedOut") ||
               name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        // The request was sent: the service may still apply it after an answer arrives too late.
        answer.reason = DateChangeRefusal::NoAnswer;
    }
    return answer;
}

// One connection per change: a connection shared for the program's life
// would stay broken after the system bus restarts.
class BusConnection {
public:
    explicit BusConnection(const QString& address)
        : name_(QStringLiteral("tapirel-timedate-%1").arg(++counter_)),
          connection_(address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name_)
                                        : QDBusConnection::connectToBus(address, name_)) {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(name_); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;
    QDBusConnection& get() { return connection_; }

private:
    static inline int counter_ = 0;
    QString name_;
    QDBusConnection connection_;
};

}  // namespace

// One change on its way: the connection and the call to the time service,
// and the bound on the wait. Owned by the backend, so that a backend
// destroyed first takes its pending changes with it, unanswered.
class LinuxSystemClock::PendingChange : public QObject {
public:
    PendingChange(QObject* owner, const QString& busAddress, std::function<void(const ServiceAnswer&)> done)
        : QObject(owner), bus_(busAddress), done_(std::move(done)) {}

    // Sends the request; false, with `failure` filled, when there is no bus to send it on.
    bool Send(std::int64_t shiftSeconds, ServiceAnswer& failure) {
        if (!bus_.get().isConnected()) {
            const QDBusError error = bus_.get().lastError();
            Diagnose(
                DiagnosticTopic::Clock,
                ("no connection to the bus: " + error.name() + QStringLiteral(": ") + error.message()).toStdString());
            failure = {ServiceOutcome::Absent, DateChangeRefusal::NoService, error.message().toStdString()};
            return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
        // A shift relative to the clock, not an absolute time: the service
        // reads the clock only once the user has authorised the change, so
        // the time of day stays exact however long the authorisation prompt
        // stayed open. An absolute time would put the clock back by that long.
        call << qlonglong(shiftSeconds * kMicrosecondsPerSecond)  // usec_utc
             << true                                              // relative
             << true;                                             // interactive: the desktop may ask
        call.setInteractiveAuthorizationAllowed(true);
        auto* watcher = new QDBusPendingCallWatcher(bus_.get().asyncCall(call, kReplyTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] { Finish(watcher->reply()); });
        // The bus gives up at the same time; this bound holds whatever the bus does.
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] {
            Finish(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                             QStringLiteral("no answer from the time service in time")));
        });
        limit_.start(kReplyTimeoutMs);
        return true;
    }

private:
    void Finish(const QDBusMessage& reply) {
        if (finished_) return;
        finished_ = true;
        limit_.stop();
        ServiceAnswer answer;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // The message box only tells the kind of refusal; the exact error is for whoever looks into it.
            Diagnose(DiagnosticTopic::Clock,
                     ("timedate1 SetTime: " + reply.errorName() + QStringLiteral(": ") + reply.errorMessage())
                         .toStdString());
            answer = ReadServiceError(reply.errorName(), reply.errorMessage());
        }
        // Deleted only once control is back in the event loop: the answer
        // may show a box, whose own event loop runs inside this call.
        deleteLater();
        done_(answer);
    }

    BusConnection bus_;
    std::function<void(const ServiceAnswer&)> done_;
    QTimer limit_;
    bool finished_ = false;
};

LinuxClockAccess NativeClockAccess() {
    return {[] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                return now;
            },
            [](const timespec& time) { return clock_settime(CLOCK_REALTIME, &time) == 0 ? 0 : errno; }, QString()};
}

LinuxSystemClock::LinuxSystemClock(LinuxClockAccess access) : access_(std::move(access)) {}

LinuxSystemClock::~LinuxSystemClock() = default;

LocalDateTime LinuxSystemClock::Now() { return LocalFromUtcSeconds(access_.readClock().tv_sec); }

void LinuxSystemClock::SetDate(const CalendarDate& date, NativeWindowId /*askingWindow*/, DateChangeReply reply) {
    const timespec now = access_.readClock();
    const std::int64_t shift = DateChangeShiftSeconds(now.tv_sec, date);
    if (now.tv_sec + shift <= 0) {
        reply(DateChangeAnswer::Refused(DateChangeRefusal::OutOfRange, "the clock cannot go before 1970"));
        return;
    }
    auto answered = [this, date, reply](const ServiceAnswer& answer) {
        switch (answer.outcome) {
            case ServiceOutcome::Done:
                reply(DateChangeAnswer::Took(DateChangeResult::Done));
                return;
            case ServiceOutcome::Absent:
                reply(SetDirectly(date));
                return;
            case ServiceOutcome::Refused:
                break;
        }
        reply(DateChangeAnswer::Refused(answer.reason, answer.detail));
    };
    auto* change = new PendingChange(&pending_, access_.busAddress, answered);
    ServiceAnswer failure;
    if (!change->Send(shift, failure)) {
        delete change;
        answered(failure);
    }
}

DateChangeAnswer LinuxSystemClock::SetDirectly(const CalendarDate& date) {
    // Read again: the attempt on the bus took time.
    timespec time = access_.readClock();
    time.tv_sec += DateChangeShiftSeconds(time.tv_sec, date);
    const int error = access_.setClock(time);
    if (error == 0) return DateChangeAnswer::Took(DateChangeResult::Done);
    Diagnose(DiagnosticTopic::Clock,
             "clock_settime: errno " + std::to_string(error) + " (" + std::generic_category().message(error) + ")");
    if (error == EPERM) {
        return DateChangeAnswer::Refused(DateChangeRefusal::NoService,
                                         "no time service, and no right to set the clock");
    }
    if (error == EINVAL) {
        return DateChangeAnswer::Refused(DateChangeRefusal::OutOfRange, "the clock cannot hold this date");
    }
    return DateChangeAnswer::Refused(DateChangeRefusal::Failed,
                                     "clock_settime failed with error " + std::to_string(error));
}

// The program has no window-free mode here: the time service asks for the
// right itself.
std::optional<int> RunWindowFreeCommand(int, char*[]) { return std::nullopt; }

std::unique_ptr<SystemClock> CreateNativeSystemClock() {
    return std::make_unique<LinuxSystemClock>(NativeClockAccess());
}

}  // namespace tapirel
