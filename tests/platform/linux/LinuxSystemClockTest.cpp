// The Linux clock backend against a stand-in time service (python3-dbusmock's
// timedated template) on a private bus that this test starts and stops. The
// real clock is never read or set here: the backend gets a fixed clock
// reading and a recording stand-in for clock_settime, and only ever the
// private bus's address.
#include "app/platform/linux/LinuxSystemClock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "tests/support/GuiTest.h"

// Registered for QTest data columns, including the optional reason whose empty value means the
// change went through.
Q_DECLARE_METATYPE(tapirel::CalendarDate)
Q_DECLARE_METATYPE(tapirel::LocalDateTime)
Q_DECLARE_METATYPE(tapirel::DateChangeRefusal)
Q_DECLARE_METATYPE(std::optional<tapirel::DateChangeRefusal>)

namespace tapirel {
namespace {

// The name and path the backend calls; the mock's control interface sits on the same object.
const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// POSIX rule strings, so the expected instants do not hang on the machine's
// time zone database.
const QByteArray kParis = "CET-1CEST,M3.5.0,M10.5.0/3";
const QByteArray kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// The trailing "Z" in each string makes the result a UTC instant.
QDateTime Utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// The three arguments of one SetTime call received by the mock, matching the signature "xbb": an
// offset in microseconds and two flags.
struct SetTimeCall {
    qlonglong usec = 0;
    bool relative = false;
    bool interactive = false;
};

// The fixed clock reading and the recording clock_settime stand-in.
struct StandInClock {
    timespec now{};
    int setResult = 0;
    std::vector<timespec> setCalls;

    // Both closures capture `this`, so the StandInClock must outlive any LinuxSystemClock built
    // from it; each test declares it first so it is destroyed last.
    LinuxClockAccess Access(const QString& busAddress) {
        return {[this] { return now; },
                [this](const timespec& time) {
                    // Each set is recorded, then answered with setResult: 0 for success or an
                    // errno value such as EPERM.
                    setCalls.push_back(time);
                    return setResult;
                },
                busAddress};
    }
};

// Whole seconds come from the instant; the fraction is passed separately so tests can check it is
// carried or dropped.
timespec At(const QDateTime& utc, long nanoseconds = 0) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(utc.toSecsSinceEpoch());
    time.tv_nsec = nanoseconds;
    return time;
}

}  // namespace

class LinuxSystemClockTest : public QObject {
    Q_OBJECT

public:
    // Whatever way the run ends, no bus or stand-in service outlives it.
    ~LinuxSystemClockTest() override {
        // Killed rather than asked to stop, then waited for, so no process is left behind even
        // after a failed test.
        for (QProcess* process : {&mock_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(-1);
            }
        }
    }

private:
    // Holds the bus configuration and the bus socket; removed when the fixture goes.
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess mock_;
    QString python_;
    QString address_;
    // TZ as it was before the tests, or empty when it was unset, so cleanupTestCase can put it
    // back exactly.
    std::optional<QByteArray> savedZone_;

    // The named connection opened in initTestCase; every check against the mock goes through it.
    QDBusConnection Control() { return QDBusConnection(QStringLiteral("test-control")); }

    void UseTimeZone(const QByteArray& rule) {
        qputenv("TZ", rule);
        // tzset makes the C library's local time conversions follow the new TZ at once.
        tzset();
    }

    QDBusMessage CallMock(const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface, method);
        call.setArguments(arguments);
        return Control().call(call);
    }

    bool ServiceRegistered() { return Control().interface()->isServiceRegistered(kService).value(); }

    // Runs the timedated template on the private bus as the system bus; the session bus address is
    // removed so the mock reaches no other bus.
    void StartMock() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        mock_.setProcessEnvironment(environment);
        mock_.start(python_, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                              QStringLiteral("--template"), QStringLiteral("timedated")});
        QVERIFY2(mock_.waitForStarted(-1), qPrintable(mock_.errorString()));
        // Polls every 20 ms until the service name appears, failing with the mock's error output
        // if the process dies first.
        while (!ServiceRegistered()) {
            QVERIFY2(mock_.state() == QProcess::Running, mock_.readAllStandardError().constData());
            QTest::qWait(20);
        }
    }

    void StopMock() {
        // Does nothing when the mock is already down; otherwise waits until its name is gone, so
        // the next check sees the service absent.
        if (mock_.state() == QProcess::NotRunning) return;
        mock_.terminate();
        mock_.waitForFinished(-1);
        while (ServiceRegistered()) QTest::qWait(20);
    }

    // Makes SetTime answer with the D-Bus error `errorName`, or succeed when it is empty.
    void SetTimeAnswers(const QString& errorName) {
        // An empty body makes SetTime return normally; otherwise the body raises a D-Bus exception
        // with that error name.
        const QString code =
            errorName.isEmpty()
                ? QString()
                : QStringLiteral("raise dbus.exceptions.DBusException('refused by the test', name='%1')").arg(errorName);
        const QDBusMessage reply = CallMock(QStringLiteral("AddMethod"),
                                            {QString(), QStringLiteral("SetTime"), QStringLiteral("xbb"), QString(), code});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    std::vector<SetTimeCall> SetTimeCalls() {
        // GetMethodCalls answers with an array of (timestamp, arguments) structures; the timestamp
        // is read and discarded.
        const QDBusMessage reply = CallMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("SetTime")});
        std::vector<SetTimeCall> calls;
        // An error reply yields no calls.
        if (reply.type() != QDBusMessage::ReplyMessage) return calls;
        const auto list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 timestamp = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> timestamp >> arguments;
            list.endStructure();
            if (arguments.size() == 3) {
                calls.push_back({arguments[0].toLongLong(), arguments[1].toBool(), arguments[2].toBool()});
            } else {
                // A call with an unexpected number of arguments still counts, but as usec -1, so
                // any value check on it fails.
                calls.push_back({-1, false, false});
            }
        }
        list.endArray();
        return calls;
    }

    // Runs SetDate and gives the refusal reason, or nothing on success.
    static std::optional<DateChangeRefusal> SetDate(SystemClock& clock, const CalendarDate& date) {
        // Only DateChangeError is turned into a reason; any other exception leaves the test.
        try {
            clock.SetDate(date);
        } catch (const DateChangeError& error) {
            return error.reason();
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Without dbus-daemon or dbusmock every test is skipped instead of failing.
        if (daemon.isEmpty()) QSKIP("dbus-daemon is missing (Debian package dbus-daemon): no private bus to test on");
        // Debian's own interpreter first: another python3 earlier on PATH may lack Debian's modules.
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"),
                                         QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
            if (candidate.isEmpty() || !QFile::exists(candidate)) continue;
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
            // The first interpreter that can import dbusmock and exits with 0 is used.
            if (probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                python_ = candidate;
                break;
            }
        }
        if (python_.isEmpty()) QSKIP("python3-dbusmock is missing: no stand-in time service to test against");

        QVERIFY(dir_.isValid());
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Anyone may own and call anything; no service directory, so nothing
        // is ever started by activation.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:path=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(dir_.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();

        // --nofork keeps the daemon a child this fixture can stop; --print-address=1 writes its
        // address on standard output.
        bus_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        QVERIFY2(bus_.waitForStarted(-1), qPrintable(bus_.errorString()));
        // Waits for a whole line, so the address is never read half written.
        while (!bus_.canReadLine()) {
            QVERIFY2(bus_.waitForReadyRead(-1), bus_.readAllStandardError().constData());
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!address_.isEmpty());
        // Should anything here reach for the system bus, it finds the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        // A named connection, so the tests talk to the mock without touching the process's default
        // buses.
        QVERIFY(QDBusConnection::connectToBus(address_, QStringLiteral("test-control")).isConnected());

        if (qEnvironmentVariableIsSet("TZ")) savedZone_ = qgetenv("TZ");
    }

    void cleanupTestCase() {
        // StopMock first, so it can still see the name leave through the control connection.
        StopMock();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-control"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(-1);
        }
        if (savedZone_) {
            qputenv("TZ", *savedZone_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

    void init() {
        // A test that stopped the mock gets it started again for the next one.
        if (mock_.state() == QProcess::NotRunning) StartMock();
        SetTimeAnswers(QString());
        // SetTime is back to succeeding and the recorded calls are cleared, so each test sees only
        // its own calls.
        QVERIFY(CallMock(QStringLiteral("ClearCalls"), {}).type() == QDBusMessage::ReplyMessage);
    }

    void readsTheLocalClock_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<LocalDateTime>("local");
        // 12:15 UTC is 14:15 in Paris under summer time.
        QTest::newRow("Paris, summer") << kParis << Utc("2003-09-28T12:15:00Z") << LocalDateTime{{2003, 9, 28}, 14, 15, 0};
        // 03:00 UTC on 1 January is 22:00 on 31 December in New York, so the date comes back as
        // the day before.
        QTest::newRow("New York, the evening before")
            << kNewYork << Utc("2004-01-01T03:00:00Z") << LocalDateTime{{2003, 12, 31}, 22, 0, 0};
    }
    void readsTheLocalClock() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(LocalDateTime, local);
        UseTimeZone(zone);
        StandInClock real;
        // The 0.999 s fraction is dropped, not rounded: the reading stays 14:15:00.
        real.now = At(instant, 999'000'000);
        LinuxSystemClock clock(real.Access(address_));
        QCOMPARE(clock.Now(), local);
    }

    void asksTheTimeServiceForTheShift_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<CalendarDate>("date");
        QTest::addColumn<QDateTime>("target");  // the same local time of day on the new date
        QTest::newRow("UTC") << QByteArray("UTC0") << Utc("2003-09-28T14:15:00Z") << CalendarDate{2004, 1, 5}
                             << Utc("2004-01-05T14:15:00Z");
        // 14:15 summer time on 28 September becomes 14:15 winter time on 5 January, which is 13:15
        // UTC, so the shift is an hour shorter than the whole days between.
        QTest::newRow("Paris, summer to winter time") << kParis << Utc("2003-09-28T12:15:00Z")
                                                      << CalendarDate{2004, 1, 5} << Utc("2004-01-05T13:15:00Z");
        QTest::newRow("Paris, winter to summer time") << kParis << Utc("2004-01-05T13:15:00Z")
                                                      << CalendarDate{2004, 7, 14} << Utc("2004-07-14T12:15:00Z");
        QTest::newRow("New York, backwards") << kNewYork << Utc("2010-12-25T19:00:00Z") << CalendarDate{2010, 6, 1}
                                             << Utc("2010-06-01T18:00:00Z");
        // Today's date gives a zero shift, and the service is still called once.
        QTest::newRow("today's date") << kParis << Utc("2003-09-28T12:15:00Z") << CalendarDate{2003, 9, 28}
                                      << Utc("2003-09-28T12:15:00Z");
    }
    void asksTheTimeServiceForTheShift() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(CalendarDate, date);
        QFETCH(QDateTime, target);
        UseTimeZone(zone);
        StandInClock real;
        real.now = At(now, 250'000'000);
        LinuxSystemClock clock(real.Access(address_));

        QCOMPARE(SetDate(clock, date), std::optional<DateChangeRefusal>());
        const std::vector<SetTimeCall> calls = SetTimeCalls();
        QCOMPARE(calls.size(), std::size_t{1});
        // The shift is the whole seconds between target and now, times a million; being relative,
        // it leaves the 0.25 s fraction of the clock untouched.
        QCOMPARE(calls[0].usec, (target.toSecsSinceEpoch() - now.toSecsSinceEpoch()) * qlonglong{1'000'000});
        QVERIFY(calls[0].relative);
        QVERIFY(calls[0].interactive);
        QVERIFY(real.setCalls.empty());
    }

    void reportsTheServiceRefusals_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<DateChangeRefusal>("reason");
        // Error names map to reasons: denial and missing authorisation give NotAuthorised, and any
        // name not listed gives Failed.
        QTest::newRow("access denied") << "org.freedesktop.DBus.Error.AccessDenied" << DateChangeRefusal::NotAuthorised;
        QTest::newRow("authorisation needed") << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
                                              << DateChangeRefusal::NotAuthorised;
        QTest::newRow("polkit") << "org.freedesktop.PolicyKit1.Error.NotAuthorized" << DateChangeRefusal::NotAuthorised;
        QTest::newRow("network time on") << "org.freedesktop.timedate1.AutomaticTimeSyncEnabled"
                                         << DateChangeRefusal::AutomaticTimeSync;
        QTest::newRow("invalid time") << "org.freedesktop.DBus.Error.InvalidArgs" << DateChangeRefusal::OutOfRange;
        QTest::newRow("no reply") << "org.freedesktop.DBus.Error.NoReply" << DateChangeRefusal::NoAnswer;
        QTest::newRow("failed") << "org.freedesktop.DBus.Error.Failed" << DateChangeRefusal::Failed;
        QTest::newRow("unknown error") << "org.freedesktop.timedate1.SomethingElse" << DateChangeRefusal::Failed;
    }
    void reportsTheServiceRefusals() {
        QFETCH(QString, error);
        QFETCH(DateChangeRefusal, reason);
        UseTimeZone(kParis);
        SetTimeAnswers(error);
        StandInClock real;
        real.now = At(Utc("2003-09-28T12:15:00Z"));
        LinuxSystemClock clock(real.Access(address_));

        QCOMPARE(SetDate(clock, CalendarDate{2004, 1, 5}), std::optional<DateChangeRefusal>(reason));
        QCOMPARE(SetTimeCalls().size(), std::size_t{1});
        // A refusal by the service is final: the clock is not set behind its back.
        QVERIFY(real.setCalls.empty());
    }

    void setsTheClockItselfWithoutService_data() {
        // "stopped" stops the mock, "no bus" points at a socket nobody listens on, and any other
        // value makes SetTime answer with that error name.
        QTest::addColumn<QString>("absence");  // "stopped", "no bus" or a D-Bus error name
        QTest::addColumn<int>("setResult");
        QTest::addColumn<std::optional<DateChangeRefusal>>("reason");
        const std::optional<DateChangeRefusal> done;
        QTest::newRow("service stopped, with the right") << "stopped" << 0 << done;
        QTest::newRow("service stopped, without the right")
            << "stopped" << EPERM << std::optional<DateChangeRefusal>(DateChangeRefusal::NoService);
        QTest::newRow("no bus, with the right") << "no bus" << 0 << done;
        QTest::newRow("no bus, without the right")
            << "no bus" << EPERM << std::optional<DateChangeRefusal>(DateChangeRefusal::NoService);
        QTest::newRow("no bus, date beyond the clock")
            << "no bus" << EINVAL << std::optional<DateChangeRefusal>(DateChangeRefusal::OutOfRange);
        QTest::newRow("no bus, other failure")
            << "no bus" << EIO << std::optional<DateChangeRefusal>(DateChangeRefusal::Failed);
        // An unknown service counts as absent, so the backend sets the clock itself.
        QTest::newRow("unknown service") << "org.freedesktop.DBus.Error.ServiceUnknown" << 0 << done;
        QTest::newRow("service fails to start, without the right")
            << "org.freedesktop.DBus.Error.Spawn.ChildExited" << EPERM
            << std::optional<DateChangeRefusal>(DateChangeRefusal::NoService);
    }
    void setsTheClockItselfWithoutService() {
        QFETCH(QString, absence);
        QFETCH(int, setResult);
        QFETCH(std::optional<DateChangeRefusal>, reason);
        UseTimeZone(kParis);
        QString address = address_;
        if (absence == QLatin1String("stopped")) {
            StopMock();
        } else if (absence == QLatin1String("no bus")) {
            // A path inside the temporary directory where no bus listens.
            address = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus-here"));
        } else {
            SetTimeAnswers(absence);
        }
        StandInClock real;
        real.now = At(Utc("2003-09-28T12:15:00Z"), 250'000'000);
        real.setResult = setResult;
        LinuxSystemClock clock(real.Access(address));

        QCOMPARE(SetDate(clock, CalendarDate{2004, 1, 5}), reason);
        // 14:15:00.25 summer time on 28 September becomes 14:15:00.25 winter time on 5 January.
        QCOMPARE(real.setCalls.size(), std::size_t{1});
        // Without the service the clock is set to an absolute instant, here 13:15 UTC, with the
        // 0.25 s fraction kept.
        QCOMPARE(qint64{real.setCalls[0].tv_sec}, Utc("2004-01-05T13:15:00Z").toSecsSinceEpoch());
        QCOMPARE(real.setCalls[0].tv_nsec, 250'000'000L);
    }

    void refusesDatesBefore1970WithoutAsking() {
        UseTimeZone(kParis);
        StandInClock real;
        // 00:30 on 1 January 2004 in Paris: the same time on 1 January 1970 is 23:30 UTC the day before.
        real.now = At(Utc("2003-12-31T23:30:00Z"));
        LinuxSystemClock clock(real.Access(address_));
        QCOMPARE(SetDate(clock, CalendarDate{1970, 1, 1}),
                 std::optional<DateChangeRefusal>(DateChangeRefusal::OutOfRange));
        QVERIFY(SetTimeCalls().empty());
        QVERIFY(real.setCalls.empty());
    }
};

}  // namespace tapirel

TAPIREL_GUI_TEST_MAIN(tapirel::LinuxSystemClockTest)
#include "LinuxSystemClockTest.moc"
