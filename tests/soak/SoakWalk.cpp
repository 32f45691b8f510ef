/*
 * Runs a seeded random walk of user actions over the program's windows and checks after each one
 * that the program and the faked platform are still in a permitted state. Start queues Step on the
 * event loop. Each Step waits until windows closed by the last action are destroyed, takes the top
 * modal window (or the main window), records it in NoteWindow and checks invariants in CheckState.
 * It then queues the next Step and runs one weighted candidate from CandidatesFor through Act, so
 * the walk continues inside any modal loop the action opens. Once target_ actions are done,
 * WindDown closes the modal chain, CheckMainWindowResponds makes a last check and
 * EndWithWindowsOpen ends the program. Any broken rule goes to Fail, which exits at once.
 */
#include "tests/soak/SoakWalk.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/NumericText.h"
#include "app/toolkit/FormWindow.h"
#include "app/toolkit/PictureBox.h"
#include "calculator/ReadoutLabel.h"
#include "tests/support/GuiTest.h"

namespace tapirel::soak {

namespace {

// The seven programs of the launcher; nothing else may ever be started but
// these and the System Information tool's path from the registry.
const char* const kLauncherPaths[] = {
    "C:\\WINDOWS\\system32\\verifier.exe",
    "C:\\WINDOWS\\regedit.exe",
    "C:\\WINDOWS\\PCHEALTH\\HELPCTR\\Binaries\\msconfig.exe",
    "C:\\WINDOWS\\system32\\calc.exe",
    "C:\\WINDOWS\\system32\\mmc.exe",
    "C:\\WINDOWS\\system32\\dxdiag.exe",
    "C:\\WINDOWS\\system32\\taskmgr.exe",
};

// ChangePlatform uses these registry keys and this tool path to build the lookup scenarios.
// kToolFolder is kToolPath without its file name, and the names built from both are added to the
// set of programs the walk may start.
const char* const kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char* const kMsinfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
const char* const kToolPath = "C:\\Program Files\\Fichiers communs\\Microsoft Shared\\MSInfo\\msinfo32.exe";
const char* const kToolFolder = "C:\\Program Files\\Fichiers communs\\Microsoft Shared\\MSInfo";

// Any message box counts as "QMessageBox", whatever its class. Any other window is named by its
// class without the namespace, so "tapirel::Form3" gives "Form3". These names key
// record_.windowsOpened and record_.aboutOpenedFrom, and SoakMain compares them with its fixed
// list.
QString KindOf(QWidget* window) {
    if (qobject_cast<QMessageBox*>(window)) return QStringLiteral("QMessageBox");
    QString name = QString::fromLatin1(window->metaObject()->className());
    name.remove(QStringLiteral("tapirel::"));
    return name;
}

// A box the program shows over one of its windows to ask for a text: any
// window that is neither one of the program's own windows nor a message box
// and holds an answer field.
bool IsInputBox(QWidget* window) {
    // findChildren searches every descendant, so an answer field nested at any depth makes the
    // window count as an input box.
    return !qobject_cast<FormWindow*>(window) && !qobject_cast<QMessageBox*>(window) &&
           !window->findChildren<QLineEdit*>().isEmpty();
}

// findChildren also returns widgets of windows parented to this one, such as a box over it.
// Keeping only children whose own window is `window` leaves those out. A hidden or disabled
// control is never offered to the walk and never counted as offered.
template <class T>
QList<T*> Own(QWidget* window) {
    QList<T*> result;
    for (T* child : window->findChildren<T*>()) {
        if (child->window() == window && child->isVisible() && child->isEnabled()) result.push_back(child);
    }
    return result;
}

// A name starting with "qt_" is one Qt gives its own parts, such as a message box's buttons, so
// the button text is used instead. The result forms the "kind/control" key for coverage, so two
// unnamed buttons with the same text share one key.
QString ControlName(QWidget* control) {
    if (!control->objectName().isEmpty() && !control->objectName().startsWith(QLatin1String("qt_"))) {
        return control->objectName();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    return QString::fromLatin1(control->metaObject()->className());
}

// The "menu:" prefix keeps a menu item apart from a control with the same name in the coverage
// sets.
QString ActionName(QAction* action) {
    return QStringLiteral("menu:") + (action->objectName().isEmpty() ? action->text() : action->objectName());
}

// What the readout may hold between keys: a number, a number being typed
// (digits with one comma, possibly beyond double range, since no limit on
// digits is enforced), or a partial entry with no digit yet.
bool ReadoutReadsBack(const std::string& text) {
    // These three texts with no digit pass before any parsing, whatever TextToNumber makes of
    // them.
    if (text == "," || text == "-" || text == "-,") return true;
    // A text that parses must give a finite value. Any NumericTextError other than OutOfRange
    // fails at once.
    try {
        return std::isfinite(TextToNumber(std::string_view(text)));
    } catch (const NumericTextError& error) {
        // An out-of-range text still passes if it is an optional leading minus followed by digits
        // and exactly one comma. So "-" then 400 digits then "," passes, while "1,2,3" or a long
        // run of digits with no comma fails.
        if (error.kind() != NumericTextError::Kind::OutOfRange) return false;
        // rfind('-', 0) == 0 is a starts-with test, so a leading minus is skipped and only digits
        // and commas may follow.
        std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
        int commas = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == ',') {
                ++commas;
            } else if (text[i] < '0' || text[i] > '9') {
                return false;
            }
        }
        return commas == 1;
    }
}

// The date must have a year from 1 to 9999, a month from 1 to 12 and a day from 1 to the month's
// length. Gregorian leap rules apply, so 29/02/2000 passes and 29/02/1900 fails.
bool IsRealCalendarDate(const CalendarDate& date) {
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int length = date.month == 2 && leap ? 29 : lengths[date.month - 1];
    return date.day <= length;
}

// Shared by every click of the walk. Each click moves it on by 1000 and its release comes 10
// later.
int clickTimestamp = 0;

// Every message the program may show, as the table of failures lists (docs/failures.md)
// them: a box with any other text is a failure nobody has described.
bool ListedMessage(const QString& text) {
    // Each text must match in full, including the no-break spaces (U+00A0) that French spacing
    // puts before a colon.
    static const QStringList exact = {
        QStringLiteral("Division par zéro."),
        QStringLiteral("Dépassement de capacité\u00A0: le nombre est trop grand."),
        QStringLiteral("Le montant en euros n'est pas un nombre.\nTapez un montant en chiffres, par exemple 12,5."),
        QStringLiteral("Le montant en francs n'est pas un nombre.\nTapez un montant en chiffres, par exemple 12,5."),
        QStringLiteral("Le montant en euros est trop grand pour être converti."),
        QStringLiteral("Le montant en francs est trop grand pour être converti."),
        QStringLiteral("Vous n'avez pas entré une date valide."),
        QStringLiteral("Les informations système ne sont pas disponibles actuellement"),
    };
    // These messages end in a part that changes (a program name, a date, a system error text), so
    // only their start is compared.
    static const QStringList starts = {
        QStringLiteral("Impossible de démarrer «\u00A0"),
        QStringLiteral("Les informations système ne sont pas disponibles actuellement\u00A0: "),
        QStringLiteral("La nouvelle date est "),
        QStringLiteral("La date n'a pas été changée\u00A0: "),
        QStringLiteral("Le service d'heure du système n'a pas répondu\u00A0: "),
    };
    if (exact.contains(text)) return true;
    for (const QString& start : starts) {
        if (text.startsWith(start)) return true;
    }
    return false;
}

}  // namespace

// fakes_ and record_ are references to objects SoakMain keeps across program runs, so the
// startable set and every count build up over the whole soak, not one run.
SoakWalk::SoakWalk(QWidget* mainWindow, SoakFakes& fakes, SoakRecord& record, std::mt19937_64& random, long target)
    : main_(mainWindow), fakes_(fakes), record_(record), random_(random), target_(target) {
    for (const char* path : kLauncherPaths) fakes_.startable.insert(path);
    // Starting nothing is never possible; a real system refuses an empty path.
    fakes_.programs.failing.insert("");
}

// The first Step runs only once the caller enters an event loop, such as QApplication::exec.
void SoakWalk::Start() {
    ++record_.programRuns;
    QTimer::singleShot(0, this, &SoakWalk::Step);
}

// Both bounds are included. Every choice the walk makes draws from the one seeded engine passed
// in.
int SoakWalk::Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

// True with probability 1/oneIn, so Chance(1) is always true.
bool SoakWalk::Chance(int oneIn) { return Uniform(1, oneIn) == 1; }

// Keeps the last 40 entries, each tagged with the action count at the time it is logged. A
// calculation's keys are logged under its own action number.
void SoakWalk::Log(const QString& what) {
    recent_.push_back(QStringLiteral("#%1 %2").arg(record_.actions).arg(what));
    if (recent_.size() > 40) recent_.pop_front();
}

QString SoakWalk::RecentActions() const {
    QStringList lines(recent_.begin(), recent_.end());
    return lines.join(QLatin1Char('\n'));
}

// std::_Exit ends the process without running destructors or exit handlers, so stderr is flushed
// first. Fail never returns, and callers rely on this: code after a Fail on a null pointer uses
// that pointer.
void SoakWalk::Fail(const QString& what) {
    std::fprintf(stderr, "\nSOAK FAILURE after %ld actions: %s\nLast actions:\n%s\n", record_.actions, qPrintable(what),
                 qPrintable(RecentActions()));
    std::fflush(stderr);
    std::_Exit(1);
}

void SoakWalk::Step() {
    // Set once the program is ending or the final check has begun. Steps still queued then do
    // nothing.
    if (stopped_) return;
    if (main_ && !main_->isVisible()) {
        // The program is ending (EndProgram hides every window, then leaves
        // every event loop): nothing more to do in this run.
        stopped_ = true;
        return;
    }
    // The flag is set only while a blocked-click action is inside ClickWidget. A Step running at
    // that moment means the click started a nested event loop, that is, it opened a modal window.
    if (blockedClickInFlight_) Fail(QStringLiteral("a click on a window under a modal one opened something"));

    // Like a user, who is slower than the event queue, act only once the
    // windows closed by the last action are gone; a closed window that is
    // never destroyed stalls here and fails.
    for (auto it = closedWindows_.begin(); it != closedWindows_.end();) {
        // The QPointer goes null once the closed window is destroyed, for instance when its
        // deferred delete is processed.
        if (it->first.isNull()) {
            it = closedWindows_.erase(it);
        } else {
            ++it;
        }
    }
    // Each pass counts one more wait per live window and requeues itself, which gives the event
    // loop a turn in between. After 500 passes the window is taken to be leaking.
    if (!closedWindows_.empty()) {
        for (auto& [window, waited] : closedWindows_) {
            if (++waited > 500) Fail(QStringLiteral("a closed window stays alive: ") + KindOf(window));
        }
        QTimer::singleShot(0, this, &SoakWalk::Step);
        return;
    }

    // The active modal widget is the top of the modal chain. With none, the main window is the one
    // taking input.
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = main_;
    if (!top) Fail(QStringLiteral("the main window is gone"));
    NoteWindow(top);
    CheckState(top);

    // At the target no new action is taken. WindDown closes the remaining windows, one per Step.
    if (record_.actions >= target_) {
        WindDown(top);
        return;
    }
    ++record_.actions;
    // About one action in 40 is preceded by a platform change, so the action runs against the
    // changed fakes.
    if (Chance(40)) ChangePlatform();
    // Queued before acting: when the action opens a modal window the next
    // step runs inside that window's event loop.
    QTimer::singleShot(0, this, &SoakWalk::Step);
    Act(top);
}

// The mark is a dynamic property on the window itself, so each window object is counted once, and
// a window opened again as a new object is counted again.
void SoakWalk::NoteWindow(QWidget* top) {
    if (top->property("soakSeen").toBool()) return;
    top->setProperty("soakSeen", true);
    const QString kind = KindOf(top);
    ++record_.windowsOpened[kind];
    if (kind == QLatin1String("frmAbout")) {
        // For the About window, the owner is the top-level window of its parent. Opened from the
        // calculator's menu, the owner is the calculator.
        QWidget* owner = top->parentWidget() ? top->parentWidget()->window() : nullptr;
        ++record_.aboutOpenedFrom[owner ? KindOf(owner) : QStringLiteral("(no owner)")];
        if (!owner) Fail(QStringLiteral("the About window has no owner"));
    }
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
        ++record_.messages;
        // The title and text are joined, so the same text under different titles is counted apart.
        ++record_.messageTexts[box->windowTitle() + QStringLiteral(" | ") + box->text()];
        if (!ListedMessage(box->text())) {
            Fail(QStringLiteral("a message the failure table does not list: ") + box->text());
        }
        // A non-empty result from FrenchSpacingFault names the fault. An empty one means the text
        // passed.
        if (const QString fault = testing::FrenchSpacingFault(box->text()); !fault.isEmpty()) {
            Fail(QStringLiteral("a message with English spacing (") + fault + QStringLiteral("): ") + box->text());
        }
    }
    if (IsInputBox(top)) ++record_.inputBoxes;
    // This runs only the first time a window is seen, so each box is matched against the pending
    // answer at most once.
    CheckPendingAnswer(top);
}

// Runs before every action, and again in each waiting Step of the wind-down.
void SoakWalk::CheckState(QWidget* top) {
    // Every window still on screen is the main window or in the modal chain:
    // main, one other window, the About window, a box. Nothing left open.
    int visible = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QMenu*>(window)) continue;
        ++visible;
    }
    record_.deepestChain = std::max(record_.deepestChain, visible);
    // Four windows is the longest chain the program allows: main, one other window, About, and a
    // box.
    if (visible > 4) Fail(QStringLiteral("%1 windows open at once").arg(visible));
    if (!main_->isVisible()) Fail(QStringLiteral("the main window vanished"));

    // A registry key lives within one lookup; every open, failed or not, is
    // matched by a close.
    if (!fakes_.registry.openHandles.empty()) Fail(QStringLiteral("a registry key was left open"));
    // opens and closes are totals over the whole soak, so every open must be matched by a close,
    // whichever run made it.
    if (fakes_.registry.closes.size() != fakes_.registry.opens.size()) {
        Fail(QStringLiteral("%1 registry opens but %2 closes")
                 .arg(fakes_.registry.opens.size())
                 .arg(fakes_.registry.closes.size()));
    }
    // Every start attempt counts, including those the fake refused. Each must be a path the walk
    // has declared startable.
    for (const std::string& path : fakes_.programs.attempts) {
        if (fakes_.startable.count(path) == 0) {
            Fail(QStringLiteral("started a program nobody asked for: ") + QString::fromStdString(path));
        }
    }
    // Every date ever asked of the fake clock must exist in the calendar, so 31/02/2004 or a month
    // of 13 fails here.
    for (const CalendarDate& date : fakes_.clock.setCalls) {
        if (!IsRealCalendarDate(date)) {
            Fail(QStringLiteral("asked the system for the impossible date %1-%2-%3")
                     .arg(date.year)
                     .arg(date.month)
                     .arg(date.day));
        }
    }
    CheckCalculatorReadout(top);
}

void SoakWalk::CheckCalculatorReadout(QWidget* top) {
    if (KindOf(top) != QLatin1String("Calculatrice")) return;
    // The readout is found by its object name, "Readout".
    auto* readout = top->findChild<ReadoutLabel*>(QStringLiteral("Readout"));
    if (!readout) Fail(QStringLiteral("the calculator has no readout"));
    // The whole text: a long one is drawn cut on the left.
    if (!ReadoutReadsBack(readout->fullText().toStdString())) {
        Fail(QStringLiteral("the readout shows what no key can read back: \"") + readout->fullText() +
             QLatin1Char('"'));
    }
}

// The date window asks for a date and always answers with a message: the
// invalid-date one, and no change of the system date, for an answer that is
// not 10 characters long or was cancelled.
void SoakWalk::CheckPendingAnswer(QWidget* top) {
    // answer_ is filled when a button, the close box or a key acts on the input box. It holds
    // whether an answer is pending, whether it was accepted, the text in the field, the count of
    // date changes and the count of messages at that moment.
    if (!answer_.active) return;
    // A second input box while an answer is pending means the first got no message.
    if (IsInputBox(top)) Fail(QStringLiteral("the date window asked again without answering the last answer"));
    auto* box = qobject_cast<QMessageBox*>(top);
    // Any window other than a message box leaves the answer pending until a box shows.
    if (!box) return;
    answer_.active = false;
    const std::size_t calls = fakes_.clock.setCalls.size();
    const QString text = box->text();
    // Length is counted in code points, so "😀" counts as one character rather than two UTF-16
    // units. "05/01/2004" has 10.
    const bool tenCharacters = answer_.text.toStdU32String().size() == 10;
    // A cancelled answer, or one of any other length, must leave the date untouched and get
    // exactly the invalid-date message.
    if (!answer_.accepted || !tenCharacters) {
        if (calls != answer_.setCallsBefore) Fail(QStringLiteral("the date changed for the answer ") + answer_.text);
        if (text != QStringLiteral("Vous n'avez pas entré une date valide.")) {
            Fail(QStringLiteral("answer \"%1\" (%2) got the message: %3")
                     .arg(answer_.text, answer_.accepted ? QStringLiteral("OK") : QStringLiteral("Annuler"), text));
        }
        return;
    }
    // An accepted answer of 10 characters may set the date at most once. An announced new date
    // needs exactly one set call, and the fake clock must now hold the date last requested, which
    // fails when the fake refused it. Any other text was already checked against the message list
    // in NoteWindow.
    if (calls > answer_.setCallsBefore + 1) Fail(QStringLiteral("the date was set twice for one answer"));
    if (text.startsWith(QStringLiteral("La nouvelle date est "))) {
        if (calls != answer_.setCallsBefore + 1) Fail(QStringLiteral("a new date announced but not set"));
        if (!(fakes_.clock.now.date == fakes_.clock.setCalls.back())) {
            Fail(QStringLiteral("a new date announced that the system refused"));
        }
    }
}

void SoakWalk::ChangePlatform() {
    auto& programs = fakes_.programs;
    auto& registry = fakes_.registry;
    auto& files = fakes_.files;
    auto& clock = fakes_.clock;
    // One of six changes, chosen uniformly. Cases 0 to 4 each toggle or move one fake; the default
    // case rebuilds the registry.
    switch (Uniform(0, 5)) {
        case 0:
            programs.failAll = !programs.failAll;
            Log(QStringLiteral("platform: every program start fails: %1").arg(programs.failAll));
            break;
        case 1: {
            // Uniform(0, 6) covers all seven launcher paths. Each pick moves that path into the
            // failing set, or out of it.
            const std::string path = kLauncherPaths[Uniform(0, 6)];
            if (programs.failing.count(path) != 0) {
                programs.failing.erase(path);
            } else {
                programs.failing.insert(path);
            }
            Log(QStringLiteral("platform: toggled failure of ") + QString::fromStdString(path));
            break;
        }
        case 2:
            clock.refuse = !clock.refuse;
            Log(QStringLiteral("platform: clock refuses changes: %1").arg(clock.refuse));
            break;
        case 3: {
            // Days only go up to 28, so the moved clock always holds a real date in any month.
            clock.now.date = {Uniform(1980, 2037), Uniform(1, 12), Uniform(1, 28)};
            clock.now.hour = Uniform(0, 23);
            clock.now.minute = Uniform(0, 59);
            clock.now.second = Uniform(0, 59);
            Log(QStringLiteral("platform: clock moved"));
            break;
        }
        case 4: {
            // clear() empties every fake file, but this path is the only one ever inserted here,
            // so the call toggles the tool's presence.
            const std::string tool = kToolFolder + std::string("\\MSINFO32.EXE");
            if (files.files.count(tool) != 0) {
                files.files.clear();
            } else {
                files.files.insert(tool);
            }
            Log(QStringLiteral("platform: MSINFO32.EXE present: %1").arg(files.files.count(tool) != 0));
            break;
        }
        default: {
            // Each scenario starts from an empty registry and an open result of 0, so scenarios
            // never stack.
            registry.keys.clear();
            registry.openResult = 0;
            // Twelve scenarios, 0 to 11; the default branch is 11. They vary which key holds the
            // value, its type number, its trailing NULs and its length, and whether opening the
            // key fails.
            const int scenario = Uniform(0, 11);
            const std::string path = kToolPath;
            const std::string folder = kToolFolder;
            using Value = testing::FakeRegistry::Value;
            switch (scenario) {
                case 0:
                    break;  // nothing installed
                case 1:
                    registry.Set(kMsinfoKey, "PATH", Value{1, path + '\0'});
                    break;
                case 2:
                    registry.Set(kMsinfoKey, "PATH", Value{1, path});
                    break;
                case 3:
                    registry.Set(kMsinfoKey, "PATH", Value{2, path + '\0'});
                    break;
                case 4:
                    registry.Set(kMsinfoKey, "PATH", Value{4, std::string("\x78\x56\x34\x12", 4)});
                    break;
                case 5:
                    registry.Set(kMsinfoKey, "PATH", Value{1, std::string()});
                    break;
                case 6:
                    registry.Set(kMsinfoKey, "PATH", Value{1, std::string(1500, 'x')});
                    break;
                case 7:
                    registry.Set(kMsinfoLocationKey, "MSINFO", Value{1, folder + '\0'});
                    break;
                case 8:
                    registry.Set(kMsinfoLocationKey, "MSINFO", Value{1, folder + "\\" + '\0'});
                    break;
                case 9:
                    registry.Set(kMsinfoKey, "PATH", Value{1, path + '\0'});
                    registry.openResult = 5;  // access denied
                    break;
                case 10:
                    registry.Set(kMsinfoKey, "PATH", Value{1, path + '\0' + '\0'});
                    break;
                default:
                    registry.AddKey(kMsinfoKey);
                    registry.Set(kMsinfoLocationKey, "MSINFO", Value{1, folder + '\0'});
                    break;
            }
            // What each scenario may make the program start.
            fakes_.startable.insert(path);
            fakes_.startable.insert(path + '\0');
            fakes_.startable.insert(folder + "\\MSINFO32.EXE");
            // A folder value ending in a backslash, joined with "\\MSINFO32.EXE", gives this
            // doubled-backslash form.
            fakes_.startable.insert(folder + "\\\\MSINFO32.EXE");
            fakes_.startable.insert(std::to_string(0x12345678));
            // A value of another type leaves the path empty, and the start of
            // the empty text is tried (and fails).
            fakes_.startable.insert("");
            Log(QStringLiteral("platform: registry scenario %1").arg(scenario));
            break;
        }
    }
}

// qt_handleMouseEvent feeds the press and release to the QWindow as the platform would. Modal
// blocking and hit-testing therefore work as for a real click, instead of the event going straight
// to the widget.
void SoakWalk::ClickWidget(QWidget* target) {
    // Through the window system, as a real click: a window under a modal
    // one drops it, and the click lands on whatever is on top at that point.
    QWidget* window = target->window();
    QWindow* handle = window->windowHandle();
    if (!handle) Fail(QStringLiteral("a visible window without a native window: ") + KindOf(window));
    // The control's centre is mapped first into window coordinates, then into screen coordinates
    // through the native window.
    const QPointF local = target->mapTo(window, target->rect().center());
    const QPointF global = handle->mapToGlobal(local.toPoint());
    // The 1000 gap keeps successive clicks too far apart to pair as a double click. The release
    // follows 10 later.
    clickTimestamp += 1000;  // far apart: never a double click
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        clickTimestamp);
    if (!handle) return;  // the press alone may have closed it
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        clickTimestamp + 10);
}

// The text comes from one of four sources: amounts, junk, dates, or random characters from a small
// alphabet.
QString SoakWalk::RandomText(bool dateBox) {
    static const QStringList amounts = {
        QStringLiteral("1"),       QStringLiteral("10"),       QStringLiteral("1000"),
        QStringLiteral("-1"),      QStringLiteral("12,5"),     QStringLiteral("6,55957"),
        QStringLiteral("100"),     QStringLiteral(",5"),       QStringLiteral("-,5"),
        QStringLiteral("0"),       QStringLiteral("-0"),       QStringLiteral("1E+300"),
        QStringLiteral("1,5E+20"), QStringLiteral("2E-7"),     QStringLiteral("1E+308"),
        QStringLiteral("-1E+308"), QStringLiteral("4,9E-324"), QStringLiteral("80,97789165"),
        QStringLiteral("11500"),   QStringLiteral("-500"),     QStringLiteral("999999999999999999999999"),
    };
    static const QStringList junk = {
        QString(),
        QStringLiteral(" "),
        QStringLiteral(","),
        QStringLiteral("-"),
        QStringLiteral("-,"),
        QStringLiteral("abc"),
        QStringLiteral("1.5"),
        QStringLiteral("+5"),
        QStringLiteral(" 5"),
        QStringLiteral("5 "),
        QStringLiteral("1,2,3"),
        QStringLiteral("1 000"),
        QStringLiteral("1E"),
        QStringLiteral("inf"),
        QStringLiteral("nan"),
        QStringLiteral("€"),
        QStringLiteral("dix"),
        QStringLiteral("0x10"),
        QStringLiteral("Entrez ici votre somme en Euro"),
        QStringLiteral("1e5"),
        QStringLiteral("١٢٣"),
        QStringLiteral("１２"),
        QStringLiteral("😀"),
    };
    static const QStringList dates = {
        QStringLiteral("05/01/2004"), QStringLiteral("28/09/2003"), QStringLiteral("29/02/2004"),
        QStringLiteral("29/02/2003"), QStringLiteral("31/02/2004"), QStringLiteral("00/00/0000"),
        QStringLiteral("99/99/9999"), QStringLiteral("5/1/2004"),   QStringLiteral("05/01/2004 "),
        QStringLiteral("aaaaaaaaaa"), QStringLiteral("2004-01-05"), QStringLiteral("01/13/2004"),
        QStringLiteral("31/12/9999"), QStringLiteral("01/01/0001"), QStringLiteral("01/01/0000"),
        QStringLiteral("05-01-2004"), QStringLiteral("05.01.2004"), QStringLiteral("05/01-2004"),
        QStringLiteral("05/01/200é"), QStringLiteral("0"),          QStringLiteral("/////////"),
        QStringLiteral("15/08/1969"), QStringLiteral("01/01/2038"), QStringLiteral(" 5/01/2004"),
    };
    // Mostly what the box asks for, then anything at all.
    const int category = Chance(2) ? (dateBox ? 2 : 0) : Uniform(0, 3);
    switch (category) {
        case 0:
            return amounts[Uniform(0, static_cast<int>(amounts.size()) - 1)];
        case 1:
            return junk[Uniform(0, static_cast<int>(junk.size()) - 1)];
        case 2:
            if (Chance(2)) {
                // Any day of the calendar, written the way the box asks.
                const QDate day = QDate(1, 1, 1).addDays(Uniform(0, 3652058));
                return day.toString(QStringLiteral("dd/MM/yyyy"));
            }
            return dates[Uniform(0, static_cast<int>(dates.size()) - 1)];
        default: {
            static const QString alphabet = QStringLiteral("0123456789,,,--//. Eeaz+é€");
            QString text;
            // One text in 20 is 30 to 400 characters long; the rest are 1 to 14.
            const int length = Chance(20) ? Uniform(30, 400) : Uniform(1, 14);
            for (int i = 0; i < length; ++i) text += alphabet[Uniform(0, static_cast<int>(alphabet.size()) - 1)];
            return text;
        }
    }
}

void SoakWalk::TypeInto(QLineEdit* edit) {
    // The click goes through the window system, so a field in a window under a modal one gets no
    // caret.
    ClickWidget(edit);  // puts the caret in it, as the user does first
    // Four times in five, Ctrl+A selects the whole field first, so the typed text replaces it.
    // Otherwise the text is inserted where the click left the caret.
    if (!Chance(5)) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QString(), Qt::ControlModifier);  // select all
    }
    // One time in ten, the action is a single Backspace.
    if (Chance(10)) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Backspace, QString(), Qt::NoModifier);
        return;
    }
    const QString text = RandomText(IsInputBox(edit->window()));
    // Each character is sent as a key event with text but no key code. A character outside the BMP
    // arrives as two separate halves.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // If the field rejects a character, its length changes and the check is skipped. It fires only
    // when the field holds exactly as many characters as were typed, yet different ones, with
    // nothing selected and the typed text not at its end.
    if (text.size() > 0 && text.size() == edit->text().size() && text != edit->text()) {
        // Surrogate pairs arrive as halves; only whole characters are compared.
        bool plain = true;
        for (const QChar c : text) plain = plain && !c.isSurrogate();
        if (plain && edit->selectedText().isEmpty() && !edit->text().endsWith(text)) {
            Fail(QStringLiteral("typed \"%1\" but the box shows \"%2\"").arg(text, edit->text()));
        }
    }
}

// Each candidate carries a weight, a control name (empty for those kept out of coverage), an
// action kind and a closure. The closures hold QPointers and do nothing once their widget is gone,
// since an action can destroy the windows it acts on.
std::vector<SoakWalk::Candidate> SoakWalk::CandidatesFor(QWidget* top) {
    std::vector<Candidate> out;
    const bool isMain = top == main_;
    const bool isBox = qobject_cast<QMessageBox*>(top) != nullptr;
    const bool isInput = IsInputBox(top);
    QPointer<QWidget> guard(top);

    for (QAbstractButton* button : Own<QAbstractButton>(top)) {
        // The main window's only button ends the program: rare, so a run
        // lasts long enough to reach every window.
        const int weight = isMain ? 1 : 10;
        QPointer<QAbstractButton> target(button);
        out.push_back({weight, ControlName(button), QStringLiteral("click"), [this, target, top, isInput, guard] {
                           if (!target) return;
                           // On the input box, the pending answer is recorded before the click.
                           // accepted is then read from the dialog's result. If the dialog is
                           // still visible, the click answered nothing, so the answer is dropped.
                           if (isInput) {
                               auto* dialog = qobject_cast<QDialog*>(top);
                               auto* edit = top->findChild<QLineEdit*>();
                               answer_ = {true, false, edit ? edit->text() : QString(), fakes_.clock.setCalls.size(),
                                          record_.messages};
                               ClickWidget(target);
                               answer_.accepted = dialog && dialog->result() == QDialog::Accepted;
                               if (!dialog || dialog->isVisible()) answer_.active = false;
                               return;
                           }
                           const long messagesBefore = record_.messages;
                           const QString name = target->objectName();
                           ClickWidget(target);
                           // A conversion that showed no message left a number in its target box.
                           if (record_.messages == messagesBefore && guard &&
                               (name == QLatin1String("BoutonEuroEnFF") || name == QLatin1String("BoutonFFenEuro"))) {
                               auto* targetBox = guard->findChild<QLineEdit*>(name == QLatin1String("BoutonEuroEnFF")
                                                                                  ? QStringLiteral("montantff")
                                                                                  : QStringLiteral("montanteuro"));
                               if (targetBox) {
                                   const std::string text = targetBox->text().toStdString();
                                   bool readable = false;
                                   try {
                                       readable = std::isfinite(TextToNumber(std::string_view(text)));
                                   } catch (const NumericTextError&) {
                                   }
                                   if (!readable) {
                                       Fail(QStringLiteral("a conversion wrote what cannot be read back: ") +
                                            targetBox->text());
                                   }
                               }
                           }
                       }});
    }
    for (PictureBox* picture : Own<PictureBox>(top)) {
        QPointer<PictureBox> target(picture);
        // Pictures weigh the same as an ordinary button, 10.
        out.push_back({10, ControlName(picture), QStringLiteral("click"), [this, target] {
                           if (target) ClickWidget(target);
                       }});
    }
    for (QLabel* label : Own<QLabel>(top)) {
        if (qobject_cast<PictureBox*>(label)) continue;
        QPointer<QLabel> target(label);
        // Labels get weight 1 and no control name, so clicks on them are never required for
        // coverage.
        out.push_back({1, QString(), QStringLiteral("click on a label"), [this, target] {
                           if (target) ClickWidget(target);
                       }});
    }
    for (QLineEdit* edit : Own<QLineEdit>(top)) {
        QPointer<QLineEdit> target(edit);
        // In the input box, typing weighs 20, so the field is usually filled before an answer is
        // given.
        out.push_back({isInput ? 20 : 10, ControlName(edit), QStringLiteral("typing"), [this, target] {
                           if (target) TypeInto(target);
                       }});
    }
    // Only the window's own menu bar is used. An item with a menu offers each entry of that menu,
    // and an item without one is offered itself. Separators and disabled entries are skipped.
    if (auto* bar = top->findChild<QMenuBar*>(); bar && bar->window() == top) {
        for (QAction* item : bar->actions()) {
            QList<QAction*> leaves;
            if (item->menu()) {
                leaves = item->menu()->actions();
            } else {
                leaves.push_back(item);
            }
            for (QAction* action : leaves) {
                if (action->isSeparator() || !action->isEnabled()) continue;
                // The main window's "end" item ends the program, so it weighs 1, like its Quitter
                // button.
                const bool endsProgram = isMain && action->objectName() == QLatin1String("end");
                QPointer<QAction> target(action);
                out.push_back({endsProgram ? 1 : 8, ActionName(action), QStringLiteral("menu item"), [target] {
                                   if (target) target->trigger();
                               }});
            }
        }
    }
    if (KindOf(top) == QLatin1String("Calculatrice")) {
        // A whole calculation typed in one go, each key one action, so that
        // sequences such as 8 / 0 = come up often enough to matter.
        QPointer<QWidget> calculator(top);
        // A calculation is a short run of operands. Each has an optional minus, some digits, an
        // optional "." and extra digit, and then one of six operators, so it may read "-07.3X".
        out.push_back({4, QString(), QStringLiteral("calculation"), [this, calculator] {
                           static const char* const operators[] = {"+", "-", "X", "/", "=", "%"};
                           QString keys;
                           const int operands = Uniform(1, 3);
                           for (int i = 0; i < operands; ++i) {
                               if (Chance(6)) keys += QLatin1Char('-');
                               // Now and then a number longer than the readout, or than a double.
                               const int digits = Chance(4) ? 0 : (Chance(30) ? Uniform(20, 330) : Uniform(1, 3));
                               // Each digit is 0 one time in three, otherwise 1 to 9.
                               for (int d = 0; d < digits; ++d) keys += QChar(u'0' + (Chance(3) ? 0 : Uniform(1, 9)));
                               if (Chance(4)) keys += QLatin1Char('.');
                               if (Chance(3)) keys += QChar(u'0' + Uniform(0, 9));
                               keys += QLatin1String(operators[Uniform(0, 5)]);
                           }
                           Log(QStringLiteral("  keys ") + keys);
                           for (const QChar key : keys) {
                               // The run stops as soon as the calculator is no longer the top
                               // modal window. That happens when a key opened a message box, which
                               // then became the top window, or when it ended the calculator.
                               if (!calculator || !calculator->isVisible() ||
                                   QApplication::activeModalWidget() != calculator.data()) {
                                   return;
                               }
                               // A key is matched to the button that has that exact text. A key
                               // with no such button is skipped.
                               for (QAbstractButton* button : Own<QAbstractButton>(calculator)) {
                                   if (button->text() == QString(key)) {
                                       // Each key pressed counts as one action toward target_.
                                       ++record_.actions;
                                       ClickWidget(button);
                                       break;
                                   }
                               }
                           }
                       }});
    }
    QPointer<QWidget> window(top);
    // The close box weighs 1 on the main window, 4 on a box or input box, and 3 elsewhere. Closing
    // the input box records the pending answer, to be checked as a cancellation.
    out.push_back({isMain ? 1 : (isBox || isInput ? 4 : 3), QStringLiteral("close box"), QStringLiteral("close box"),
                   [this, window, isInput] {
                       if (!window) return;
                       if (isInput) {
                           auto* edit = window->findChild<QLineEdit*>();
                           answer_ = {true, false, edit ? edit->text() : QString(), fakes_.clock.setCalls.size(),
                                      record_.messages};
                       }
                       window->close();
                   }});
    for (const auto& [key, name] : {std::pair{Qt::Key_Escape, "Esc"}, std::pair{Qt::Key_Return, "Enter"},
                                    std::pair{Qt::Key_Tab, "Tab"}, std::pair{Qt::Key_Space, "Space"}}) {
        // Only a window with the keyboard focus of its own hears keys; Enter
        // on the main window's focused picture opens it, Space clicks the
        // focused button.
        const Qt::Key keyCode = key;
        // The keys go to the window's native window, so only a window with the focus hears them.
        // They weigh 3 on boxes and 1 elsewhere.
        out.push_back({isBox || isInput ? 3 : 1, QString(), QStringLiteral("key ") + QLatin1String(name),
                       [this, window, keyCode, isInput] {
                           if (!window) return;
                           QWindow* handle = window->windowHandle();
                           if (!handle) return;
                           auto* dialog = qobject_cast<QDialog*>(window.data());
                           if (isInput) {
                               auto* edit = window->findChild<QLineEdit*>();
                               answer_ = {true, false, edit ? edit->text() : QString(), fakes_.clock.setCalls.size(),
                                          record_.messages};
                           }
                           QPointer<QWindow> alive(handle);
                           // When the shortcut override is accepted, the press is not sent. The
                           // release is sent only if the native window still exists after the
                           // press.
                           if (!qt_sendShortcutOverrideEvent(handle, 0, keyCode, Qt::NoModifier)) {
                               qt_handleKeyEvent(handle, QEvent::KeyPress, keyCode, Qt::NoModifier);
                           }
                           if (alive) qt_handleKeyEvent(handle, QEvent::KeyRelease, keyCode, Qt::NoModifier);
                           if (isInput) {
                               answer_.accepted = dialog && dialog->result() == QDialog::Accepted;
                               // An input box still visible after the key means no answer was
                               // given.
                               if (window && window->isVisible()) answer_.active = false;
                           }
                       }});
    }
    AddBlockedClicks(top, out);
    return out;
}

// A user clicking on a window under the modal one: the window system must
// drop the click, so nothing starts, opens or changes.
void SoakWalk::AddBlockedClicks(QWidget* top, std::vector<Candidate>& out) {
    // Nothing lies under the main window, so it gets no blocked clicks.
    if (top == main_) return;
    std::vector<QPointer<QWidget>> below;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == top || !window->isVisible() || qobject_cast<QMenu*>(window)) continue;
        // Apart from the main window, only windows the walk has already seen are used. A window
        // shown but not yet noted is passed over.
        if (window != main_ && !window->property("soakSeen").toBool()) continue;
        for (QWidget* control : Own<QWidget>(window)) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<PictureBox*>(control))
                below.emplace_back(control);
        }
    }
    if (below.empty()) return;
    // One control is chosen at random per step and offered with weight 1.
    QPointer<QWidget> target = below[static_cast<std::size_t>(Uniform(0, static_cast<int>(below.size()) - 1))];
    QPointer<QWidget> topGuard(top);
    out.push_back({1, QString(), QStringLiteral("click under a modal window"), [this, target, topGuard] {
                       if (!target || !topGuard) return;
                       const auto attempts = fakes_.programs.attempts.size();
                       const auto opens = fakes_.registry.opens.size();
                       const auto sets = fakes_.clock.setCalls.size();
                       const long messages = record_.messages;
                       blockedClickInFlight_ = true;
                       ClickWidget(target);
                       blockedClickInFlight_ = false;
                       // The blocked click must leave everything unchanged: the same top modal
                       // window, no new start attempt, registry open, date change or message, and
                       // the main window still shown.
                       if (QApplication::activeModalWidget() != topGuard.data() ||
                           attempts != fakes_.programs.attempts.size() || opens != fakes_.registry.opens.size() ||
                           sets != fakes_.clock.setCalls.size() || messages != record_.messages ||
                           !main_->isVisible()) {
                           Fail(QStringLiteral("a click on a blocked window had an effect: ") + ControlName(target));
                       }
                   }});
}

// Roulette selection over the weights. With weights 10, 10 and 1 (total 21), a pick of 15 becomes
// 5 after the first and -5 after the second, so the second runs.
void SoakWalk::Act(QWidget* top) {
    std::vector<Candidate> candidates = CandidatesFor(top);
    const QString kind = KindOf(top);
    int total = 0;
    for (const Candidate& c : candidates) {
        total += c.weight;
        // Every named candidate offered is recorded at each step. A long walk must then have
        // picked each one at least once, which SoakMain checks.
        if (!c.control.isEmpty()) record_.controlsOffered.insert(kind + QLatin1Char('/') + c.control);
    }
    int pick = Uniform(1, total);
    for (Candidate& c : candidates) {
        pick -= c.weight;
        if (pick > 0) continue;
        Log(kind + QStringLiteral(": ") + c.kind + (c.control.isEmpty() ? QString() : QStringLiteral(" ") + c.control));
        ++record_.actionKinds[c.kind];
        if (!c.control.isEmpty()) ++record_.controlsUsed[kind + QLatin1Char('/') + c.control];
        // A window this action closes must be gone before the next step acts.
        QPointer<QWidget> watched(top);
        const bool wasVisible = top->isVisible();
        c.run();
        // A window other than the main one that this action hid must be destroyed before the next
        // action. The main window going hidden means the program is ending, which Step handles.
        if (watched && wasVisible && !watched->isVisible() && watched != main_) closedWindows_.push_back({watched, 0});
        return;
    }
}

// Each wind-down Step closes the top window, until the main window is the top one.
void SoakWalk::WindDown(QWidget* top) {
    if (top != main_) {
        // Close what is still open, topmost first, before the last check.
        Log(KindOf(top) + QStringLiteral(": close box (winding down)"));
        // As in Step, the next Step is queued before the close, so the walk goes on in whichever
        // event loop runs next.
        QTimer::singleShot(0, this, &SoakWalk::Step);
        QPointer<QWidget> watched(top);
        if (IsInputBox(top)) {
            auto* edit = top->findChild<QLineEdit*>();
            answer_ = {true, false, edit ? edit->text() : QString(), fakes_.clock.setCalls.size(), record_.messages};
        }
        top->close();
        if (watched && !watched->isVisible()) closedWindows_.push_back({watched, 0});
        return;
    }
    CheckMainWindowResponds();
}

void SoakWalk::CheckMainWindowResponds() {
    // stopped_ makes any Step still queued do nothing from here on.
    stopped_ = true;
    if (answer_.active) Fail(QStringLiteral("the date window never answered the last answer"));
    auto* form1Picture = main_->findChild<PictureBox*>(QStringLiteral("Picture6"));
    if (!form1Picture) Fail(QStringLiteral("the main window has no calculator picture"));
    auto opened = std::make_shared<bool>(false);
    // The click below opens the calculator in a nested modal loop, and this timer runs inside it.
    // It notes whether the calculator opened, then leaves it by its Quitter button (Command1) or
    // by closing it, and the click returns.
    QTimer::singleShot(0, this, [this, opened] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) return;
        *opened = KindOf(top) == QLatin1String("Calculatrice");
        auto* quitter = top->findChild<QPushButton*>(QStringLiteral("Command1"));
        if (quitter) {
            ClickWidget(quitter);
        } else {
            top->close();
        }
    });
    ClickWidget(form1Picture);
    if (!*opened) Fail(QStringLiteral("at the end the calculator picture no longer opens the calculator"));
    if (QApplication::activeModalWidget()) Fail(QStringLiteral("the calculator's Quitter left it open"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != main_ && window->isVisible() && !qobject_cast<QMenu*>(window)) {
            Fail(QStringLiteral("a window is still open at the end: ") + KindOf(window));
        }
    }
    // finished_ tells SoakMain the walk is complete. The program is still ended in the same way as
    // any other run.
    finished_ = true;
    EndWithWindowsOpen(form1Picture);
}

void SoakWalk::EndWithWindowsOpen(QWidget* calculatorPicture) {
    // The program ends as a user (or the desktop) may end it: the calculator
    // open, the About window over it. Every window must go before the main
    // window and the engine it uses (the sanitizers watch), and every widget
    // must be given back (SoakMain counts them).
    testing::OnNextModal([this](QWidget* calculator) {
        if (KindOf(calculator) != QLatin1String("Calculatrice")) {
            Fail(QStringLiteral("the calculator picture opened no calculator at the end"));
        }
        testing::OnNextModal(
            [this, calculator](QWidget* about) {
                if (KindOf(about) != QLatin1String("frmAbout") || about->parentWidget() != calculator) {
                    Fail(QStringLiteral("the calculator's About item opened no About window at the end"));
                }
                EndProgram();
            },
            calculator);
        auto* item = calculator->findChild<QAction*>(QStringLiteral("a_prpos"));
        if (!item) Fail(QStringLiteral("the calculator has no About item"));
        item->trigger();
    });
    ClickWidget(calculatorPicture);
}

}  // namespace tapirel::soak
