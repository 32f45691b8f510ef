#include "app/platform/linux/LinuxSystemClock.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include "app/platform/Diagnostics.h"
#include "app/platform/NativePlatform.h"
#include "datetime/LocalTime.h"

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

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// While it lives, no window of the program takes input: as under a modal
// box, but over every window, the caller's included. The input is dropped,
// not held back, so that a click made while the desktop's prompt was open
// does not act once it closes.
class UserInputBlocker : public QObject {
public:
    UserInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~UserInputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    UserInputBlocker(const UserInputBlocker&) = delete;
    UserInputBlocker& operator=(const UserInputBlocker&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!IsUserInput(event->type())) return false;
        // A close event left accepted would still close the window.
        if (event->type() == QEvent::Close) event->ignore();
        return true;
    }
};

// Waits for the time service's answer, which comes only once the user has
// answered the desktop's authorisation prompt. The event loop turns
// meanwhile, so the windows repaint, but they take no input; at most
// kReplyTimeoutMs.
QDBusMessage WaitForReply(const QDBusPendingCall& pending) {
    if (QCoreApplication::instance() == nullptr) {
        QDBusPendingCall waited = pending;
        waited.waitForFinished();
        return waited.reply();
    }
    QDBusPendingCallWatcher watcher(pending);
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The bus gives up at the same time; this bound holds whatever the bus does.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(LinuxSystemClock::kReplyTimeoutMs);
        UserInputBlocker blocker;
        loop.exec();
    }
    if (!watcher.isFinished()) {
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                         QStringLiteral("no answer from the time service in time"));
    }
    return watcher.reply();
}

ServiceAnswer AskService(const QString& busAddress, std::int64_t shiftSeconds) {
    BusConnection bus(busAddress);
    if (!bus.get().isConnected()) {
        const QDBusError error = bus.get().lastError();
        Diagnose(DiagnosticTopic::Clock,
                 ("no connection to the bus: " + error.name() + QStringLiteral(": ") + error.message()).toStdString());
        return {ServiceOutcome::Absent, DateChangeRefusal::NoService, error.message().toStdString()};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    // A shift relative to the clock, not an absolute time: the service reads
    // the clock only once the user has authorised the change, so the time of
    // day stays exact however long the authorisation prompt stayed open. An
    // absolute time would put the clock back by that long.
    call << qlonglong(shiftSeconds * kMicrosecondsPerSecond)  // usec_utc
         << true                                              // relative
         << true;                                             // interactive: the desktop may ask
    call.setInteractiveAuthorizationAllowed(true);
    // The desktop's prompt is another program and takes input meanwhile.
    const QDBusMessage reply = WaitForReply(bus.get().asyncCall(call, LinuxSystemClock::kReplyTimeoutMs));
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    // The message box only tells the kind of refusal; the exact error is for whoever looks into it.
    Diagnose(DiagnosticTopic::Clock,
             ("timedate1 SetTime: " + reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    return ReadServiceError(reply.errorName(), reply.errorMessage());
}

}  // namespace

LinuxClockAccess NativeClockAccess() {
    return {[] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                return now;
            },
            [](const timespec& time) { return clock_settime(CLOCK_REALTIME, &time) == 0 ? 0 : errno; }, QString()};
}

LinuxSystemClock::LinuxSystemClock(LinuxClockAccess access) : access_(std::move(access)) {}

LocalDateTime LinuxSystemClock::Now() { return LocalFromUtcSeconds(access_.readClock().tv_sec); }

DateChangeResult LinuxSystemClock::SetDate(const CalendarDate& date) {
    const timespec now = access_.readClock();
    const std::int64_t shift = DateChangeShiftSeconds(now.tv_sec, date);
    if (now.tv_sec + shift <= 0) {
        throw DateChangeError(DateChangeRefusal::OutOfRange, "the clock cannot go before 1970");
    }
    const ServiceAnswer answer = AskService(access_.busAddress, shift);
    switch (answer.outcome) {
        case ServiceOutcome::Done:
            return DateChangeResult::Done;
        case ServiceOutcome::Absent:
            SetDirectly(date);
            return DateChangeResult::Done;
        case ServiceOutcome::Refused:
            break;
    }
    throw DateChangeError(answer.reason, answer.detail);
}

void LinuxSystemClock::SetDirectly(const CalendarDate& date) {
    // Read again: the attempt on the bus took time.
    timespec time = access_.readClock();
    time.tv_sec += DateChangeShiftSeconds(time.tv_sec, date);
    const int error = access_.setClock(time);
    if (error == 0) return;
    Diagnose(DiagnosticTopic::Clock,
             "clock_settime: errno " + std::to_string(error) + " (" + std::generic_category().message(error) + ")");
    if (error == EPERM) {
        throw DateChangeError(DateChangeRefusal::NoService, "no time service, and no right to set the clock");
    }
    if (error == EINVAL) throw DateChangeError(DateChangeRefusal::OutOfRange, "the clock cannot hold this date");
    throw DateChangeError(DateChangeRefusal::Failed, "clock_settime failed with error " + std::to_string(error));
}

std::unique_ptr<SystemClock> CreateNativeSystemClock() {
    return std::make_unique<LinuxSystemClock>(NativeClockAccess());
}

}  // namespace tapirel
