// The Linux clock backend against a stand-in time service (python3-dbusmock's
// timedated template) on a private bus that this test starts and stops. The
// real clock is never read or set here: the backend gets a fixed clock
// reading and a recording stand-in for clock_settime, and only ever the
// private bus's address.
#include "app/platform/linux/LinuxSystemClock.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "app/core/Diagnostics.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ProcessEnded.h"

Q_DECLARE_METATYPE(tapirel::CalendarDate)
Q_DECLARE_METATYPE(tapirel::LocalDateTime)
Q_DECLARE_METATYPE(tapirel::DateChangeRefusal)
Q_DECLARE_METATYPE(std::optional<tapirel::DateChangeRefusal>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace tapirel {
namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Far beyond what starting or stopping the bus or the stand-in service takes
// on a loaded machine: only a broken run gets there, and the test then fails
// instead of hanging.
constexpr int kHelperWaitMs = 60'000;

// Set to a folder, this program only starts the bus and the stand-in service
// there, writes their process numbers and waits to be killed (see
// helpersEndWithTheTestProcess).
constexpr const char* kHelpersOnlyVariable = "TAPIREL_CLOCK_TEST_HELPERS_ONLY";

// POSIX rule strings, so the expected instants do not hang on the machine's
// time zone database.
const QByteArray kParis = "CET-1CEST,M3.5.0,M10.5.0/3";
const QByteArray kNewYork = "EST5EDT,M3.2.0,M11.1.0";

QDateTime Utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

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

    LinuxClockAccess Access(const QString& busAddress) {
        return {[this] { return now; },
                [this](const timespec& time) {
                    setCalls.push_back(time);
                    return setResult;
                },
                busAddress};
    }
};

// What the backend diagnosed during one test function.
std::vector<std::string> g_clockDiagnosis;

void RecordDiagnosis(DiagnosticTopic topic, std::string_view message) {
    if (topic == DiagnosticTopic::Clock) g_clockDiagnosis.emplace_back(message);
}

// Whether one diagnosis holds every one of `parts`.
bool Diagnosed(std::initializer_list<QString> parts) {
    for (const std::string& line : g_clockDiagnosis) {
        const QString text = QString::fromStdString(line);
        bool all = true;
        for (const QString& part : parts) all = all && text.contains(part);
        if (all) return true;
    }
    return false;
}

QString DiagnosisText() {
    return QString::fromStdString(g_clockDiagnosis.empty() ? std::string() : g_clockDiagnosis.back());
}

timespec At(const QDateTime& utc, long nanoseconds = 0) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(utc.toSecsSinceEpoch());
    time.tv_nsec = nanoseconds;
    return time;
}

// A process this test starts ends with the test process, however that ends
// (killed by ctest's time limit, say), not only through the destructors.
// The signal comes when the thread that started the process ends: every
// process here is started from the main thread.
void EndsWithThisProcess(QProcess& process) {
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended between the fork and the line above.
        if (::getppid() != test) ::_exit(127);
    });
}

// The bus daemon, and a Python that has dbusmock; empty where missing.
struct Tools {
    QString daemon;
    QString python;
};

Tools FindTools() {
    Tools tools;
    tools.daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Debian's own interpreter first: another python3 earlier on PATH may lack Debian's modules.
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (candidate.isEmpty() || !QFile::exists(candidate)) continue;
        QProcess probe;
        EndsWithThisProcess(probe);
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (!probe.waitForFinished(kHelperWaitMs)) {
            probe.kill();
            probe.waitForFinished(kHelperWaitMs);
            continue;
        }
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            tools.python = candidate;
            break;
        }
    }
    return tools;
}

// A private bus in `folder`, and the stand-in time service on it. Each step
// gives what went wrong, or an empty text.
class StandInTimeService {
public:
    StandInTimeService(const QString& folder, const QString& connectionName)
        : folder_(folder), connectionName_(connectionName) {
        EndsWithThisProcess(bus_);
        EndsWithThisProcess(service_);
        // Only its errors matter; its log of every call would fill a pipe nobody reads.
        service_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~StandInTimeService() {
        QDBusConnection::disconnectFromBus(connectionName_);
        for (QProcess* process : {&service_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kHelperWaitMs);
            }
        }
    }
    StandInTimeService(const StandInTimeService&) = delete;
    StandInTimeService& operator=(const StandInTimeService&) = delete;

    QString StartBus(const QString& daemon) {
        const QString config = folder_ + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + config;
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
                       .arg(folder_ + QStringLiteral("/bus"))
                       .toUtf8());
        file.close();

        bus_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted(kHelperWaitMs)) return bus_.errorString();
        const QDeadlineTimer deadline(kHelperWaitMs);
        while (!bus_.canReadLine()) {
            if (bus_.state() != QProcess::Running || deadline.hasExpired()) {
                return QStringLiteral("the bus gave no address: ") +
                       QString::fromLocal8Bit(bus_.readAllStandardError());
            }
            bus_.waitForReadyRead(100);
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (address_.isEmpty()) return QStringLiteral("the bus gave an empty address");
        if (!QDBusConnection::connectToBus(address_, connectionName_).isConnected()) {
            return QStringLiteral("cannot connect to the private bus at ") + address_;
        }
        return {};
    }

    QString StartService(const QString& python) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        service_.setProcessEnvironment(environment);
        service_.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                QStringLiteral("--template"), QStringLiteral("timedated")});
        if (!service_.waitForStarted(kHelperWaitMs)) return service_.errorString();
        const QDeadlineTimer deadline(kHelperWaitMs);
        while (!ServiceRegistered()) {
            if (service_.state() != QProcess::Running || deadline.hasExpired()) {
                return QStringLiteral("the stand-in service did not come up: ") +
                       QString::fromLocal8Bit(service_.readAllStandardError());
            }
            QTest::qWait(20);
        }
        return {};
    }

    QString StopService() {
        if (service_.state() == QProcess::NotRunning) return {};
        service_.terminate();
        if (!service_.waitForFinished(kHelperWaitMs)) {
            service_.kill();
            service_.waitForFinished(kHelperWaitMs);
        }
        const QDeadlineTimer deadline(kHelperWaitMs);
        while (ServiceRegistered()) {
            if (deadline.hasExpired()) return QStringLiteral("the stand-in service's name stayed on the bus");
            QTest::qWait(20);
        }
        return {};
    }

    bool ServiceRunning() const { return service_.state() != QProcess::NotRunning; }
    bool ServiceRegistered() { return Control().interface()->isServiceRegistered(kService).value(); }
    QDBusConnection Control() const { return QDBusConnection(connectionName_); }
    const QString& address() const { return address_; }
    qint64 busProcess() const { return bus_.processId(); }
    qint64 serviceProcess() const { return service_.processId(); }

private:
    QString folder_;
    QString connectionName_;
    QProcess bus_;
    QProcess service_;
    QString address_;
};

// The whole of this program when kHelpersOnlyVariable names a folder:
// starts the bus and the stand-in service there, writes their process
// numbers on one line, and waits to be killed.
int RunHelpersOnly(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Tools tools = FindTools();
    StandInTimeService helpers(qEnvironmentVariable(kHelpersOnlyVariable), QStringLiteral("helpers-control"));
    QString error = tools.daemon.isEmpty() || tools.python.isEmpty() ? QStringLiteral("tools missing") : QString();
    if (error.isEmpty()) error = helpers.StartBus(tools.daemon);
    if (error.isEmpty()) error = helpers.StartService(tools.python);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%lld %lld\n", static_cast<long long>(helpers.busProcess()),
                static_cast<long long>(helpers.serviceProcess()));
    std::fflush(stdout);
    // Killed long before; the bound only keeps a test gone wrong from leaving this behind.
    QThread::msleep(5 * kHelperWaitMs);
    return 2;
}

}  // namespace

class LinuxSystemClockTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::optional<StandInTimeService> helpers_;
    QString address_;
    std::optional<QByteArray> savedZone_;

    QDBusConnection Control() { return helpers_->Control(); }

    void UseTimeZone(const QByteArray& rule) {
        qputenv("TZ", rule);
        tzset();
    }

    QDBusMessage CallMock(const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMockInterface, method);
        call.setArguments(arguments);
        return Control().call(call);
    }

    void StartMock() {
        const QString error = helpers_->StartService(python_);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void StopMock() {
        const QString error = helpers_->StopService();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    QString python_;
    // Makes SetTime answer with the D-Bus error `errorName`, or succeed when it is empty.
    void SetTimeAnswers(const QString& errorName) {
        const QString code =
            errorName.isEmpty()
                ? QString()
                : QStringLiteral("raise dbus.exceptions.DBusException('refused by the test', name='%1')")
                      .arg(errorName);
        const QDBusMessage reply = CallMock(QStringLiteral("AddMethod"), {QString(), QStringLiteral("SetTime"),
                                                                          QStringLiteral("xbb"), QString(), code});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // Makes SetTime answer only once the file `gate` exists, as the service
    // does once the user has answered the desktop's prompt. It writes
    // `arrived` when the call comes in and `answered` just before it
    // answers. Twenty seconds at most: only a test gone wrong waits that long.
    void SetTimeAnswersOnceExists(const QString& gate, const QString& arrived, const QString& answered) {
        const QString code = QStringLiteral(
                                 "open(%2, 'w').close()\n"
                                 "deadline = time.time() + 20\n"
                                 "while not os.path.exists(%1) and time.time() < deadline:\n"
                                 "    time.sleep(0.01)\n"
                                 "open(%3, 'w').close()\n")
                                 .arg(PythonText(gate), PythonText(arrived), PythonText(answered));
        const QDBusMessage reply = CallMock(QStringLiteral("AddMethod"), {QString(), QStringLiteral("SetTime"),
                                                                          QStringLiteral("xbb"), QString(), code});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    static QString PythonText(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

    std::vector<SetTimeCall> SetTimeCalls() {
        const QDBusMessage reply = CallMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("SetTime")});
        std::vector<SetTimeCall> calls;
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
                calls.push_back({-1, false, false});
            }
        }
        list.endArray();
        return calls;
    }

    // Runs SetDate, waits (bounded) for its answer and gives the refusal
    // reason, or nothing on success.
    static std::optional<DateChangeRefusal> SetDate(SystemClock& clock, const CalendarDate& date) {
        std::optional<DateChangeAnswer> answer;
        int answers = 0;
        clock.SetDate(date, 0, [&](const DateChangeAnswer& given) {
            ++answers;
            answer = given;
        });
        const QDeadlineTimer deadline(kHelperWaitMs);
        while (!answer && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        if (!answer) {
            qWarning("no answer to the date change");
            return DateChangeRefusal::Failed;
        }
        if (answers != 1) qWarning("answered %d times", answers);
        return answer->refusal;
    }

private Q_SLOTS:
    void initTestCase() {
        const Tools tools = FindTools();
        if (tools.daemon.isEmpty()) {
            TAPIREL_SKIP_FOR_WANT_OF("dbus-daemon is missing (Debian package dbus-daemon): no private bus to test on");
        }
        if (tools.python.isEmpty()) {
            TAPIREL_SKIP_FOR_WANT_OF("python3-dbusmock is missing: no stand-in time service to test against");
        }
        python_ = tools.python;

        QVERIFY(dir_.isValid());
        helpers_.emplace(dir_.path(), QStringLiteral("test-control"));
        const QString error = helpers_->StartBus(tools.daemon);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        address_ = helpers_->address();
        // Should anything here reach for the system bus, it finds the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());

        if (qEnvironmentVariableIsSet("TZ")) savedZone_ = qgetenv("TZ");
    }

    void cleanupTestCase() {
        if (helpers_) StopMock();
        helpers_.reset();
        if (savedZone_) {
            qputenv("TZ", *savedZone_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

    void init() {
        g_clockDiagnosis.clear();
        SetDiagnosticSink(RecordDiagnosis);
        if (!helpers_->ServiceRunning()) StartMock();
        SetTimeAnswers(QString());
        QVERIFY(CallMock(QStringLiteral("ClearCalls"), {}).type() == QDBusMessage::ReplyMessage);
    }

    void cleanup() { SetDiagnosticSink(nullptr); }

    void readsTheLocalClock_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<LocalDateTime>("local");
        QTest::newRow("Paris, summer") << kParis << Utc("2003-09-28T12:15:00Z")
                                       << LocalDateTime{{2003, 9, 28}, 14, 15, 0};
        QTest::newRow("New York, the evening before")
            << kNewYork << Utc("2004-01-01T03:00:00Z") << LocalDateTime{{2003, 12, 31}, 22, 0, 0};
    }
    void readsTheLocalClock() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, instant);
        QFETCH(LocalDateTime, local);
        UseTimeZone(zone);
        StandInClock real;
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
        QTest::newRow("Paris, summer to winter time")
            << kParis << Utc("2003-09-28T12:15:00Z") << CalendarDate{2004, 1, 5} << Utc("2004-01-05T13:15:00Z");
        QTest::newRow("Paris, winter to summer time")
            << kParis << Utc("2004-01-05T13:15:00Z") << CalendarDate{2004, 7, 14} << Utc("2004-07-14T12:15:00Z");
        QTest::newRow("New York, backwards")
            << kNewYork << Utc("2010-12-25T19:00:00Z") << CalendarDate{2010, 6, 1} << Utc("2010-06-01T18:00:00Z");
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
        QCOMPARE(calls[0].usec, (target.toSecsSinceEpoch() - now.toSecsSinceEpoch()) * qlonglong{1'000'000});
        QVERIFY(calls[0].relative);
        QVERIFY(calls[0].interactive);
        QVERIFY(real.setCalls.empty());
    }

    void reportsTheServiceRefusals_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<DateChangeRefusal>("reason");
        QTest::newRow("access denied") << "org.freedesktop.DBus.Error.AccessDenied" << DateChangeRefusal::NotAuthorised;
        QTest::newRow("authorisation needed")
            << "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" << DateChangeRefusal::NotAuthorised;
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
        // The box says only `reason`: the service's own error is diagnosed.
        QVERIFY2(Diagnosed({error, QStringLiteral("refused by the test")}), qPrintable(DiagnosisText()));
        QCOMPARE(SetTimeCalls().size(), std::size_t{1});
        // A refusal by the service is final: the clock is not set behind its back.
        QVERIFY(real.setCalls.empty());
    }

    void setsTheClockItselfWithoutService_data() {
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
            address = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus-here"));
        } else {
            SetTimeAnswers(absence);
        }
        StandInClock real;
        real.now = At(Utc("2003-09-28T12:15:00Z"), 250'000'000);
        real.setResult = setResult;
        LinuxSystemClock clock(real.Access(address));

        QCOMPARE(SetDate(clock, CalendarDate{2004, 1, 5}), reason);
        if (setResult != 0) {
            QVERIFY2(Diagnosed({QStringLiteral("clock_settime"), QStringLiteral("errno %1").arg(setResult)}),
                     qPrintable(DiagnosisText()));
        }
        // 14:15:00.25 summer time on 28 September becomes 14:15:00.25 winter time on 5 January.
        QCOMPARE(real.setCalls.size(), std::size_t{1});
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

    // The desktop's password prompt stays open a while before the service
    // answers. The backend does not wait for it: SetDate returns at once
    // and the answer comes from the event loop. Meanwhile the date window
    // is busy: it repaints, but the clicks, keys and accessible presses the
    // user sends it, and its close box, do nothing, then or afterwards;
    // above all a second change cannot start. Once the service answers, the
    // first change ends with its message.
    void windowTakesNothingWhileTheServiceWaits() {
        UseTimeZone(kParis);
        const QString gate = dir_.filePath(QStringLiteral("gate"));
        const QString arrived = dir_.filePath(QStringLiteral("arrived"));
        const QString answered = dir_.filePath(QStringLiteral("answered"));
        SetTimeAnswersOnceExists(gate, arrived, answered);
        StandInClock real;
        real.now = At(Utc("2003-09-28T12:15:00Z"));
        LinuxSystemClock clock(real.Access(address_));
        testing::FakeProgramStarter programs;
        testing::FakeRegistry registry;
        testing::FakeFileProbe files;
        PlatformServices platform{programs, registry, files, clock, programs};
        Form4 window(platform);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        testing::OnNextModal(
            [](QWidget* modal) {
                auto* box = qobject_cast<QInputDialog*>(modal);
                if (box == nullptr) {
                    modal->close();
                    return;
                }
                box->findChild<QLineEdit*>()->setText(QStringLiteral("05/01/2004"));
                box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            },
            &window);
        window.Command3()->click();
        // Back from the click with the change on its way, not answered.
        QVERIFY(!QFile::exists(answered));
        QVERIFY(window.isBusy());
        QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
        const QDeadlineTimer arrival(kHelperWaitMs);
        while (!QFile::exists(arrived) && !arrival.hasExpired()) QTest::qWait(10);
        QVERIFY2(QFile::exists(arrived), "the change never reached the time service");

        QTest::mouseClick(window.Command1(), Qt::LeftButton);  // "Date ?"
        QTest::keyClick(window.Command2(), Qt::Key_Space);     // "Heure ?"
        QTest::mouseClick(window.Command4(), Qt::LeftButton);  // "Quitter"
        window.close();                                        // as the close box does
        for (QWidget* button : {window.Command1(), window.Command2(), window.Command3(), window.Command4()}) {
            testing::PressAccessibly(button);
        }
        testing::PressAccessibly(testing::AccessibleMenuItem(&window, QStringLiteral("A Propos de")));
        QTest::qWait(300);                                     // longer than a pressed button shows pressed
        QCOMPARE(QApplication::activeModalWidget(), nullptr);  // no second input box, no About window
        QVERIFY(window.isVisible());
        QVERIFY(window.Label1()->text().isEmpty());
        QVERIFY(window.Label2()->text().isEmpty());

        testing::SeenMessage seen;
        testing::AnswerNextMessage(seen, &window);
        QFile open(gate);
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.close();
        const QDeadlineTimer reply(kHelperWaitMs);
        while (!seen.shown && !reply.hasExpired()) QTest::qWait(10);

        QVERIFY2(seen.text.startsWith(QStringLiteral("La nouvelle date est")), qPrintable(seen.text));
        QCOMPARE(SetTimeCalls().size(), std::size_t{1});
        QVERIFY(!window.isBusy());
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        // What the user sent meanwhile was dropped, not kept for later.
        QCoreApplication::processEvents();
        QVERIFY(window.Label1()->text().isEmpty());
        QVERIFY(window.Label2()->text().isEmpty());
        QVERIFY(window.isVisible());
    }

    // A backend destroyed (the program ending) before the service answers
    // never calls back into the window that asked.
    void answerAfterTheBackendIsGoneIsDropped() {
        UseTimeZone(kParis);
        const QString gate = dir_.filePath(QStringLiteral("late-gate"));
        const QString arrived = dir_.filePath(QStringLiteral("late-arrived"));
        const QString answered = dir_.filePath(QStringLiteral("late-answered"));
        SetTimeAnswersOnceExists(gate, arrived, answered);
        StandInClock real;
        real.now = At(Utc("2003-09-28T12:15:00Z"));
        int answers = 0;
        {
            LinuxSystemClock clock(real.Access(address_));
            clock.SetDate(CalendarDate{2004, 1, 5}, 0, [&answers](const DateChangeAnswer&) { ++answers; });
            const QDeadlineTimer arrival(kHelperWaitMs);
            while (!QFile::exists(arrived) && !arrival.hasExpired()) QTest::qWait(10);
            QVERIFY(QFile::exists(arrived));
        }
        QFile open(gate);
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.close();
        const QDeadlineTimer reply(kHelperWaitMs);
        while (!QFile::exists(answered) && !reply.hasExpired()) QTest::qWait(10);
        // The service did answer, after the backend was gone: without it,
        // no answer at all would pass for one dropped.
        QVERIFY2(QFile::exists(answered), "the stand-in service never answered SetTime");
        // It handles one call at a time: once it has answered this one, its
        // answer to SetTime is on the bus, and the events below deliver it.
        QCOMPARE(SetTimeCalls().size(), std::size_t{1});
        QTest::qWait(100);
        QCOMPARE(answers, 0);
    }

    // The bus and the stand-in service of a test process that is killed (by
    // ctest's time limit, say) end with it: this program, started again to
    // run the helpers only, is killed once they run.
    void helpersEndWithTheTestProcess() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess test;
        EndsWithThisProcess(test);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kHelpersOnlyVariable), folder.path());
        test.setProcessEnvironment(environment);
        test.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(test.waitForStarted(kHelperWaitMs), qPrintable(test.errorString()));
        const QDeadlineTimer deadline(kHelperWaitMs);
        while (!test.canReadLine() && test.state() == QProcess::Running && !deadline.hasExpired()) {
            test.waitForReadyRead(100);
        }
        const QStringList numbers = QString::fromLatin1(test.readLine()).split(QLatin1Char(' '));
        const qint64 bus = numbers.value(0).trimmed().toLongLong();
        const qint64 service = numbers.value(1).trimmed().toLongLong();
        if (bus <= 0 || service <= 0) {
            test.kill();
            test.waitForFinished(kHelperWaitMs);
            QFAIL(qPrintable(QStringLiteral("the helpers did not start: ") +
                             QString::fromLocal8Bit(test.readAllStandardError())));
        }

        ::kill(static_cast<pid_t>(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished(kHelperWaitMs));
        const QDeadlineTimer gone(kHelperWaitMs);
        while (
            !(testing::ProcessEnded(static_cast<pid_t>(bus)) && testing::ProcessEnded(static_cast<pid_t>(service))) &&
            !gone.hasExpired()) {
            QThread::msleep(20);
        }
        const bool busEnded = testing::ProcessEnded(static_cast<pid_t>(bus));
        const bool serviceEnded = testing::ProcessEnded(static_cast<pid_t>(service));
        // Whatever the outcome, nothing is left running.
        if (!busEnded) ::kill(static_cast<pid_t>(bus), SIGKILL);
        if (!serviceEnded) ::kill(static_cast<pid_t>(service), SIGKILL);
        QVERIFY2(busEnded, "the bus daemon outlived the killed test process");
        QVERIFY2(serviceEnded, "the stand-in time service outlived the killed test process");
    }

    // A missing tool skips this test on a developer's machine, and fails it
    // under CI. This program is run again on a PATH where dbus-daemon is not.
    void missingToolFailsUnderCi_data() {
        QTest::addColumn<std::optional<QString>>("ci");  // the variable CI; nothing: unset
        QTest::addColumn<bool>("fails");
        QTest::newRow("unset") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << true;
        QTest::newRow("1") << std::optional<QString>(QStringLiteral("1")) << true;
    }
    void missingToolFailsUnderCi() {
        QFETCH(std::optional<QString>, ci);
        QFETCH(bool, fails);
        QProcess test;
        EndsWithThisProcess(test);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), dir_.filePath(QStringLiteral("nothing-here")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("CI"));
        if (ci) environment.insert(QStringLiteral("CI"), *ci);
        test.setProcessEnvironment(environment);
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("readsTheLocalClock")});
        QVERIFY2(test.waitForFinished(kHelperWaitMs), qPrintable(test.errorString()));
        const QString output = QString::fromLocal8Bit(test.readAllStandardOutput());
        QVERIFY2(output.contains(QStringLiteral("dbus-daemon is missing")), qPrintable(output));
        QCOMPARE(test.exitStatus(), QProcess::NormalExit);
        QCOMPARE(test.exitCode() != 0, fails);
        QCOMPARE(output.contains(QStringLiteral("FAIL!")), fails);
        QCOMPARE(output.contains(QStringLiteral("SKIP")), !fails);
    }
};

}  // namespace tapirel

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(tapirel::kHelpersOnlyVariable)) return tapirel::RunHelpersOnly(argc, argv);
    QApplication app(argc, argv);
    tapirel::InstallFrenchLanguage(app);
    tapirel::InstallFontSubstitutes();
    tapirel::LinuxSystemClockTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "LinuxSystemClockTest.moc"
