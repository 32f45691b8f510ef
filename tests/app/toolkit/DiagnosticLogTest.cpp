// The backends' diagnosis reaches Qt's logging categories only when a rule
// turns them on: by default a user's terminal and journal see nothing.
#include <QLoggingCategory>
#include <QStringList>
#include <QtTest/QtTest>

#include "app/core/Diagnostics.h"
#include "app/toolkit/DiagnosticLog.h"

namespace {

// Every message the handler receives, as "category: message"; init empties it so each test sees
// only its own output.
QStringList g_written;

// Ignores the message type, so only the category name and the text reach the comparisons.
void Record(QtMsgType, const QMessageLogContext& context, const QString& message) {
    g_written << QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category), message);
}

}  // namespace

class DiagnosticLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        g_written.clear();
        tapirel::InstallDiagnosticLog();
        // Keeps the handler that was in place so cleanup can put it back after each test.
        m_previous = qInstallMessageHandler(Record);
    }
    void cleanup() {
        qInstallMessageHandler(m_previous);
        // An empty rule set drops the rule a test turned on, so no category stays enabled into the
        // next test.
        QLoggingCategory::setFilterRules(QString());
        tapirel::SetDiagnosticSink(nullptr);
    }

    void silentByDefault() {
        tapirel::Diagnose(tapirel::DiagnosticTopic::ProgramStart, "wine exited with status 53");
        tapirel::Diagnose(tapirel::DiagnosticTopic::Clock, "org.freedesktop.DBus.Error.AccessDenied");
        QCOMPARE(g_written, QStringList());
    }

    void eachTopicHasItsCategory_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("expected");
        // The topic goes into the table as an int and is cast back to DiagnosticTopic when the
        // test runs.
        QTest::newRow("program start") << "tapirel.start.debug=true" << int(tapirel::DiagnosticTopic::ProgramStart)
                                       << "tapirel.start: errno 2";
        QTest::newRow("registry") << "tapirel.registry.debug=true" << int(tapirel::DiagnosticTopic::Registry)
                                  << "tapirel.registry: errno 2";
        QTest::newRow("clock") << "tapirel.clock.debug=true" << int(tapirel::DiagnosticTopic::Clock)
                               << "tapirel.clock: errno 2";
        // One wildcard rule turns on every tapirel category; the registry message must still come
        // out under its own category.
        QTest::newRow("all three, one rule")
            << "tapirel.*.debug=true" << int(tapirel::DiagnosticTopic::Registry) << "tapirel.registry: errno 2";
    }
    void eachTopicHasItsCategory() {
        QFETCH(QString, rule);
        QFETCH(int, topic);
        QFETCH(QString, expected);
        QLoggingCategory::setFilterRules(rule);
        tapirel::Diagnose(static_cast<tapirel::DiagnosticTopic>(topic), "errno 2");
        // Exactly one line: the topic's category, then the message unchanged.
        QCOMPARE(g_written, QStringList{expected});
    }

    // With only the clock category on, diagnoses on the other two topics write nothing.
    void oneCategoryOnLeavesTheOthersSilent() {
        QLoggingCategory::setFilterRules(QStringLiteral("tapirel.clock.debug=true"));
        tapirel::Diagnose(tapirel::DiagnosticTopic::ProgramStart, "not for the clock");
        tapirel::Diagnose(tapirel::DiagnosticTopic::Registry, "not for the clock");
        QCOMPARE(g_written, QStringList());
    }

private:
    QtMessageHandler m_previous = nullptr;
};

QTEST_GUILESS_MAIN(DiagnosticLogTest)
#include "DiagnosticLogTest.moc"
