#pragma once
// A seeded random walk over the whole program, one user action at a time.
//
// Modal windows run nested event loops: a click that opens a window only
// returns once that window is closed. So the walk never waits for a click to
// return: every step first queues the next step, then acts. When the action
// opens a window the next step runs inside that window's loop and acts on it;
// each step acts on the topmost window only, as a user can.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Fakes.h"

class QLineEdit;
class QWidget;

namespace tapirel::soak {

struct SoakFakes : testing::FakePlatform {
    // Every path the program may start: the launcher's seven and whatever
    // the registry scenarios made the System Information tool's path.
    std::set<std::string> startable;
};

// What the walk saw, for the report and the end-of-run checks.
struct SoakRecord {
    long actions = 0;
    long programRuns = 0;
    long messages = 0;
    long inputBoxes = 0;
    int deepestChain = 0;
    std::map<QString, long> windowsOpened;    // window kind -> openings
    std::map<QString, long> aboutOpenedFrom;  // owner kind -> About openings
    std::map<QString, long> controlsUsed;     // "kind/control" -> actions on it
    std::set<QString> controlsOffered;        // every control the walk could have used
    std::map<QString, long> messageTexts;     // "title | text" -> times shown
    std::map<QString, long> actionKinds;      // kind of action -> count
};

class SoakWalk : public QObject {
    Q_OBJECT
public:
    // `target`: actions to perform before the walk winds down. The walk ends
    // the event loop (QCoreApplication::exit) when the program ends or when
    // it has finished; `finished()` tells which.
    SoakWalk(QWidget* mainWindow, SoakFakes& fakes, SoakRecord& record, std::mt19937_64& random, long target);

    void Start();
    bool finished() const { return finished_; }

    // Human-readable list of the last actions, for a failure report.
    QString RecentActions() const;

private:
    struct Candidate {
        int weight;
        QString control;  // for the coverage record; empty for actions on no control
        QString kind;     // kind of action
        std::function<void()> run;
    };

    void Step();
    void Act(QWidget* top);
    void WindDown(QWidget* top);
    void CheckMainWindowResponds();
    void EndWithWindowsOpen(QWidget* calculatorPicture);

    void CheckState(QWidget* top);
    void NoteWindow(QWidget* top);
    void CheckPendingAnswer(QWidget* top);
    void CheckCalculatorReadout(QWidget* top);

    std::vector<Candidate> CandidatesFor(QWidget* top);
    void AddBlockedClicks(QWidget* top, std::vector<Candidate>& out);
    void ChangePlatform();

    void ClickWidget(QWidget* target);
    void TypeInto(QLineEdit* edit);
    QString RandomText(bool dateBox);

    void Log(const QString& what);
    [[noreturn]] void Fail(const QString& what);

    int Uniform(int low, int high);  // inclusive
    bool Chance(int oneIn);

    QPointer<QWidget> main_;
    SoakFakes& fakes_;
    SoakRecord& record_;
    std::mt19937_64& random_;
    long target_;
    bool finished_ = false;
    bool stopped_ = false;
    bool blockedClickInFlight_ = false;

    // Windows the last actions closed: the walk waits, as a user would, until
    // they are destroyed; one that never is fails the walk.
    std::vector<std::pair<QPointer<QWidget>, long>> closedWindows_;

    // The answer given to the date window's input box, checked once the box is gone.
    struct PendingAnswer {
        bool active = false;
        bool accepted = false;
        QString text;
        std::size_t setCallsBefore = 0;
        long messagesBefore = 0;
    } answer_;

    std::deque<QString> recent_;
};

}  // namespace tapirel::soak
