/*
 * Drives the date-and-time window Form4 through its buttons and menu over fake platform services,
 * checking its layout, focus order, readouts, the "Date" dialogue and the message shown for each
 * outcome of a date change. Each test builds a PlatformServices from the fixture's fake program
 * starter, registry and file probe plus a clock picked for that test (FakeClock, RefusingClock or
 * LandingClock), then constructs the window over it. Modal dialogs are answered by a handler
 * registered with OnNextModal before the click that opens them. ClickDate wraps this for the
 * "Date" button and gathers what the input box and the message box showed into a Dialogue. The
 * last test calls FormatDate directly to check the French day and month names.
 */
#include "datetime/Form4.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <vector>

#include "about/frmAbout.h"
#include "app/toolkit/WindowServices.h"
#include "datetime/DateOperations.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"

// Registered so that QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(tapirel::CalendarDate)
Q_DECLARE_METATYPE(tapirel::LocalDateTime)
Q_DECLARE_METATYPE(tapirel::DateChangeRefusal)
Q_DECLARE_METATYPE(tapirel::DateChangeResult)

namespace tapirel {
namespace {

using testing::AnswerNextMessage;
using testing::OnNextModal;
using testing::SeenMessage;

// The message expected whenever an answer is not taken as a date; the data rows expect it for
// Annuler and the close box too.
const QString kInvalid = QStringLiteral("Vous n'avez pas entré une date valide.");

// A clock that refuses every change for one reason, as a backend would.
class RefusingClock : public testing::FakeClock {
public:
    explicit RefusingClock(DateChangeRefusal reason) : reason_(reason) {}
    // Every request is refused with the stored reason and `now` is left alone, so "Date ?" keeps
    // showing the old date. The fake still records the request in setCalls, as refusedChanges
    // checks.
    DateChangeAnswer Decide(const CalendarDate&) override { return DateChangeAnswer::Refused(reason_, "refused"); }

private:
    DateChangeRefusal reason_;
};

// A clock on which the change lands elsewhere than asked: the desktop's
// password prompt ended after midnight, or the time of day moved with the
// daylight saving rule.
class LandingClock : public testing::FakeClock {
public:
    LandingClock(LocalDateTime after, DateChangeResult result) : after_(after), result_(result) {}
    DateChangeAnswer Decide(const CalendarDate&) override {
        // The clock jumps to `after_` whatever date was asked for, so a test can make it land on
        // another day or another hour than the one typed.
        now = after_;
        return DateChangeAnswer::Took(result_);
    }

private:
    LocalDateTime after_;
    DateChangeResult result_;
};

// How ClickDate ends the input box: its OK button, its Annuler button, or closing the dialog as
// the title bar's close box would.
enum class Answer { Ok, Cancel, CloseBox };

// What the "Date" button showed: its input box, then its message box.
struct Dialogue {
    // Stays false when the first modal over the window is not a QInputDialog; the handler then
    // closes that modal unanswered.
    bool sawInputBox = false;
    QString prompt;
    QString inputTitle;
    QString defaultAnswer;
    QStringList inputButtons;
    SeenMessage message;
};

// Takes the first QDialogButtonBox under `box` and returns its captions sorted, so layout order
// does not matter: OK then Annuler comes back as {"Annuler", "OK"}.
QStringList ButtonTexts(QWidget* box) {
    QStringList texts;
    for (QAbstractButton* button : box->findChildren<QDialogButtonBox*>().value(0)->buttons()) texts << button->text();
    texts.sort();
    return texts;
}

// Clicks "Date", answers its input box, and closes the message box that follows.
Dialogue ClickDate(Form4& window, Answer answer, const QString& typed = QString(), bool typeIt = true) {
    // Captured by reference; the handler fills it in when the input box appears, before the value
    // is returned.
    Dialogue seen;
    OnNextModal(
        [&seen, answer, typed, typeIt](QWidget* modal) {
            auto* box = qobject_cast<QInputDialog*>(modal);
            if (box == nullptr) {
                modal->close();
                return;
            }
            seen.sawInputBox = true;
            seen.prompt = box->labelText();
            seen.inputTitle = box->windowTitle();
            // Read before anything is typed, so this is the text the window put in the box.
            seen.defaultAnswer = box->findChild<QLineEdit*>()->text();
            seen.inputButtons = ButtonTexts(box);
            // Armed while the input box is still open, so the message box the window shows after
            // it is recorded into seen.message.
            AnswerNextMessage(seen.message, box);
            auto* buttons = box->findChild<QDialogButtonBox*>();
            switch (answer) {
                case Answer::Ok:
                    // With typeIt false the default text is confirmed as it stands, as in the "OK
                    // on the default 0" row.
                    if (typeIt) box->findChild<QLineEdit*>()->setText(typed);
                    buttons->button(QDialogButtonBox::Ok)->click();
                    break;
                case Answer::Cancel:
                    buttons->button(QDialogButtonBox::Cancel)->click();
                    break;
                case Answer::CloseBox:
                    box->close();
                    break;
            }
        },
        &window);
    // Command3 is the "Date" button, as the layout test shows.
    window.Command3()->click();
    return seen;
}

}  // namespace

class Form4Test : public QObject {
    Q_OBJECT

private:
    // Shared by every test; only the clock differs from test to test.
    testing::FakeProgramStarter programs_;
    testing::FakeRegistry registry_;
    testing::FakeFileProbe files_;

private Q_SLOTS:
    void layoutOfTheWindow() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        QCOMPARE(window.windowTitle(), QStringLiteral("Date et Heure"));
        // Sizes and places are given in twips and converted to pixels, so the checks match
        // whatever TwipsToPixels yields on the machine.
        QCOMPARE(window.client()->size(), QSize(TwipsToPixels(6105), TwipsToPixels(4020)));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(255, 0, 0));
        // Differing minimum and maximum sizes mean the window can be resized.
        QVERIFY(window.minimumSize() != window.maximumSize());  // resizable
        QVERIFY(!window.windowIcon().isNull());

        struct Row {
            QWidget* control;
            QString caption;
            QRect place;
        };
        const std::vector<Row> rows{
            {window.Command1(), QStringLiteral("Date ?"), TwipsRect(360, 360, 1575, 495)},
            {window.Label1(), QString(), TwipsRect(2160, 360, 1815, 495)},
            {window.Command2(), QStringLiteral("Heure ?"), TwipsRect(360, 1320, 1575, 495)},
            {window.Label2(), QString(), TwipsRect(2160, 1320, 1815, 495)},
            {window.Label3(), QString(35, QLatin1Char(' ')) + QStringLiteral("Modifier "),
             TwipsRect(720, 2160, 3615, 375)},
            {window.Command3(), QStringLiteral("Date"), TwipsRect(2040, 2760, 1215, 495)},
            {window.Command4(), QStringLiteral("Quitter"), TwipsRect(2040, 3360, 1215, 495)},
        };
        for (const Row& row : rows) {
            QCOMPARE(row.control->parentWidget(), window.client());
            QCOMPARE(row.control->geometry(), row.place);
            // A control is checked as a QLabel when it is one and as a QPushButton otherwise.
            if (auto* label = qobject_cast<QLabel*>(row.control)) {
                QCOMPARE(label->text(), row.caption);
            } else {
                QCOMPARE(qobject_cast<QPushButton*>(row.control)->text(), row.caption);
            }
        }
        // 35 leading blanks plus the 9 characters of "Modifier " make 44, so the label keeps its
        // padding.
        QCOMPARE(window.Label3()->text().size(), 44);

        for (QPushButton* button : {window.Command1(), window.Command2()}) {
            QCOMPARE(button->font().family(), QStringLiteral("Arial"));
            QCOMPARE(button->font().pointSizeF(), 14.25);
            QVERIFY(!button->font().bold());
        }
        for (QLabel* label : {window.Label1(), window.Label2()}) {
            QCOMPARE(label->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(label->font().pointSizeF(), 12.0);
            QVERIFY(label->font().bold());
            // The readouts fill their own white background over the window's red, and both carry
            // an accessible name.
            QCOMPARE(label->palette().color(QPalette::Window), QColor(255, 255, 255));
            QVERIFY(label->autoFillBackground());
            QVERIFY(!label->accessibleName().isEmpty());
        }
        QCOMPARE(window.Label3()->palette().color(QPalette::Window), QColor(255, 0, 0));

        // The menu: one top-level item without sub-items.
        QAction* about = window.AboutItem();
        QCOMPARE(about->objectName(), QStringLiteral("a_prpos_de"));
        QCOMPARE(about->text(), QStringLiteral("&A Propos de"));
        QVERIFY(about->menu() == nullptr);
        // The menu bar holds exactly this one action.
        QCOMPARE(window.findChild<QMenuBar*>()->actions(), QList<QAction*>{about});
    }

    void focusOrderStartsAtDate() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        // Command1 ("Date ?") already has the focus once the window is built.
        QCOMPARE(window.focusWidget(), window.Command1());
        QList<QWidget*> order;
        QWidget* widget = window.Command1();
        do {
            // Only widgets that take focus by Tab are kept, so the labels drop out of the list.
            if (widget->focusPolicy() & Qt::TabFocus) order << widget;
            widget = widget->nextInFocusChain();
        } while (widget != window.Command1());
        QCOMPARE(order, (QList<QWidget*>{window.Command1(), window.Command2(), window.Command3(), window.Command4()}));
    }

    void readoutsShowTheClock_data() {
        QTest::addColumn<LocalDateTime>("now");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("timeText");
        // The date reads month-day-year with dashes and the time 24-hour with seconds: midnight on
        // 5 January 2004 gives "01-05-2004" and "00:00:00".
        QTest::newRow("afternoon") << LocalDateTime{{2003, 9, 28}, 14, 15, 0} << "09-28-2003"
                                   << "14:15:00";
        QTest::newRow("midnight") << LocalDateTime{{2004, 1, 5}, 0, 0, 0} << "01-05-2004"
                                  << "00:00:00";
        QTest::newRow("last second") << LocalDateTime{{1999, 12, 31}, 23, 59, 59} << "12-31-1999"
                                     << "23:59:59";
    }
    // A screen reader reads the date and time the labels show through their
    // Text interface, under their fixed names. (That it is told of each
    // change is checked through the real accessibility bus, by the screen
    // reader stage: Qt passes no event on without one.)
    void readoutsAreReadByScreenReaders() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        // A default FakeClock reads 28 September 2003 at 14:15:00, as the expected texts below
        // show.
        window.Command1()->click();
        window.Command2()->click();
        const struct {
            QLabel* label;
            QString name;
            QString shown;
        } rows[] = {{window.Label1(), QStringLiteral("Date du jour"), QStringLiteral("09-28-2003")},
                    {window.Label2(), QStringLiteral("Heure actuelle"), QStringLiteral("14:15:00")}};
        for (const auto& row : rows) {
            QAccessibleInterface* label = testing::Accessible(row.label);
            QVERIFY(label);
            QCOMPARE(label->text(QAccessible::Name), row.name);
            QAccessibleTextInterface* text = label->textInterface();
            QVERIFY2(text, "no Text interface");
            // The count must equal the label text's length, so the Text interface exposes exactly
            // what is shown.
            QCOMPARE(text->characterCount(), int(row.shown.size()));
            QCOMPARE(text->text(0, text->characterCount()), row.shown);
        }
    }

    void readoutsShowTheClock() {
        QFETCH(LocalDateTime, now);
        QFETCH(QString, dateText);
        QFETCH(QString, timeText);
        testing::FakeClock clock;
        clock.now = now;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        // Both readouts start empty; nothing reads the clock before a click.
        QVERIFY(window.Label1()->text().isEmpty());
        QVERIFY(window.Label2()->text().isEmpty());

        window.Command1()->click();
        QCOMPARE(window.Label1()->text(), dateText);
        // "Date ?" fills only the date readout.
        QVERIFY(window.Label2()->text().isEmpty());
        window.Command2()->click();
        QCOMPARE(window.Label2()->text(), timeText);
        QCOMPARE(window.Label1()->text(), dateText);

        // The labels keep their value until the next click, which reads the clock again.
        clock.now = LocalDateTime{{2011, 11, 11}, 7, 8, 9};
        // A later clock change leaves the shown value as it was.
        QCOMPARE(window.Label1()->text(), dateText);
        window.Command1()->click();
        QCOMPARE(window.Label1()->text(), QStringLiteral("11-11-2011"));
        QCOMPARE(window.Label2()->text(), timeText);
        window.Command2()->click();
        QCOMPARE(window.Label2()->text(), QStringLiteral("07:08:09"));
    }

    void inputBoxAsksForTheDate() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        const Dialogue seen = ClickDate(window, Answer::Cancel);
        QVERIFY(seen.sawInputBox);
        QCOMPARE(seen.prompt, QStringLiteral("Entrez une nouvelle date sous le format JJ/MM/AAAA."));
        QCOMPARE(seen.inputTitle, QStringLiteral("Tapirel XP"));
        // The box opens with "0" already in it.
        QCOMPARE(seen.defaultAnswer, QStringLiteral("0"));
        QCOMPARE(seen.inputButtons, (QStringList{QStringLiteral("Annuler"), QStringLiteral("OK")}));
    }

    void dateAnswers_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("typeIt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dateSet");
        QTest::addColumn<CalendarDate>("newDate");
        QTest::addColumn<QString>("dateAfter");

        const int ok = static_cast<int>(Answer::Ok);
        const CalendarDate none{};
        // `none` is only a placeholder; newDate is checked only when dateSet is true.
        QTest::newRow("OK on the default 0") << ok << QString() << false << kInvalid << false << none << "09-28-2003";
        QTest::newRow("Annuler") << static_cast<int>(Answer::Cancel) << QString() << false << kInvalid << false << none
                                 << "09-28-2003";
        QTest::newRow("close box") << static_cast<int>(Answer::CloseBox) << QString() << false << kInvalid << false
                                   << none << "09-28-2003";
        QTest::newRow("empty answer") << ok << "" << true << kInvalid << false << none << "09-28-2003";
        // The rows below are all refused: 8 characters, 11 with a trailing blank, a day February
        // lacks, and letters.
        QTest::newRow("5/1/2004, 8 characters")
            << ok << "5/1/2004" << true << kInvalid << false << none << "09-28-2003";
        QTest::newRow("trailing blank, 11 characters")
            << ok << "05/01/2004 " << true << kInvalid << false << none << "09-28-2003";
        QTest::newRow("31/02/2004 does not exist")
            << ok << "31/02/2004" << true << kInvalid << false << none << "09-28-2003";
        QTest::newRow("ab/cd/efgh") << ok << "ab/cd/efgh" << true << kInvalid << false << none << "09-28-2003";
        // Read as day/month/year, so 05/01/2004 is 5 January 2004, which the readout then shows as
        // 01-05-2004; the next rows accept dots and dashes as separators too.
        QTest::newRow("05/01/2004") << ok << "05/01/2004" << true
                                    << QStringLiteral("La nouvelle date est lundi 5 janvier 2004") << true
                                    << CalendarDate{2004, 1, 5} << "01-05-2004";
        QTest::newRow("05.01.2004") << ok << "05.01.2004" << true
                                    << QStringLiteral("La nouvelle date est lundi 5 janvier 2004") << true
                                    << CalendarDate{2004, 1, 5} << "01-05-2004";
        QTest::newRow("leap day") << ok << "29-02-2004" << true
                                  << QStringLiteral("La nouvelle date est dimanche 29 février 2004") << true
                                  << CalendarDate{2004, 2, 29} << "02-29-2004";
    }
    void dateAnswers() {
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(bool, typeIt);
        QFETCH(QString, message);
        QFETCH(bool, dateSet);
        QFETCH(CalendarDate, newDate);
        QFETCH(QString, dateAfter);

        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        const Dialogue seen = ClickDate(window, static_cast<Answer>(answer), typed, typeIt);
        // Every outcome, Annuler included, ends with one message box titled "Tapirel XP" with a
        // single OK button and no icon.
        QVERIFY(seen.message.shown);
        QCOMPARE(seen.message.text, message);
        QCOMPARE(seen.message.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.message.title, QStringLiteral("Tapirel XP"));
        QCOMPARE(int(seen.message.buttonTexts.size()), 1);
        QCOMPARE(seen.message.buttonTexts.value(0), QStringLiteral("OK"));
        if (dateSet) {
            // The clock gets exactly one request, for the date typed.
            QCOMPARE(clock.setCalls, std::vector<CalendarDate>{newDate});
            // Asked from the date window, so that a prompt for the right is its own.
            QCOMPARE(clock.askingWindows, std::vector<NativeWindowId>{window.winId()});
        } else {
            QVERIFY(clock.setCalls.empty());
        }
        // The time of day stays, and "Date ?" shows the date now in force.
        QCOMPARE(clock.now.hour, 14);
        QCOMPARE(clock.now.minute, 15);
        // Reading "Date ?" afterwards shows the clock's date: the new one when taken, 28 September
        // 2003 otherwise.
        window.Command1()->click();
        QCOMPARE(window.Label1()->text(), dateAfter);
    }

    // The box names the date the clock shows after the change, not the one
    // typed; and when the time of day may have moved, it says so.
    void successNamesTheDateTheClockShows_data() {
        QTest::addColumn<LocalDateTime>("after");
        QTest::addColumn<DateChangeResult>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QMessageBox::Icon>("icon");
        // Suffix added to the success sentence when the time of day may have moved.
        const QString unsure = QStringLiteral(
            ". L'heure a pu être décalée par le passage à l'heure d'été ou d'hiver\u00A0: "
            "vérifiez-la avec le bouton «\u00A0Heure ?\u00A0».");
        // The clock lands on 6 January although 05/01/2004 was typed; the message must name the
        // 6th.
        QTest::newRow("prompt answered after midnight")
            << LocalDateTime{{2004, 1, 6}, 0, 0, 30} << DateChangeResult::Done
            << QStringLiteral("La nouvelle date est mardi 6 janvier 2004") << QMessageBox::NoIcon;
        QTest::newRow("as typed") << LocalDateTime{{2004, 1, 5}, 14, 15, 0} << DateChangeResult::Done
                                  << QStringLiteral("La nouvelle date est lundi 5 janvier 2004") << QMessageBox::NoIcon;
        // An unsure time of day switches the icon to a warning and appends the suffix.
        QTest::newRow("time of day unsure")
            << LocalDateTime{{2004, 1, 5}, 13, 15, 0} << DateChangeResult::TimeOfDayUnsure
            << QStringLiteral("La nouvelle date est lundi 5 janvier 2004") + unsure << QMessageBox::Warning;
        // 00:30 put an hour back: the clock shows the day before the one typed.
        QTest::newRow("time of day unsure, the day before")
            << LocalDateTime{{2004, 1, 4}, 23, 30, 0} << DateChangeResult::TimeOfDayUnsure
            << QStringLiteral("La nouvelle date est dimanche 4 janvier 2004") + unsure << QMessageBox::Warning;
    }
    void successNamesTheDateTheClockShows() {
        QFETCH(LocalDateTime, after);
        QFETCH(DateChangeResult, result);
        QFETCH(QString, message);
        QFETCH(QMessageBox::Icon, icon);
        LandingClock clock(after, result);
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        const Dialogue seen = ClickDate(window, Answer::Ok, QStringLiteral("05/01/2004"));
        // Whatever the clock does afterwards, the request itself carries the date typed.
        QCOMPARE(clock.setCalls, (std::vector<CalendarDate>{CalendarDate{2004, 1, 5}}));
        QVERIFY(seen.message.shown);
        QCOMPARE(seen.message.text, message);
        QCOMPARE(seen.message.icon, icon);
    }

    void refusedChanges_data() {
        QTest::addColumn<DateChangeRefusal>("reason");
        QTest::addColumn<QString>("message");
        // Each refusal reason maps to its own sentence; only NoAnswer says the date may have
        // changed after all.
        QTest::newRow("not authorised")
            << DateChangeRefusal::NotAuthorised
            << QStringLiteral(
                   "La date n'a pas été changée\u00A0: l'autorisation de modifier l'horloge du système n'a pas "
                   "été accordée.");
        QTest::newRow("network time") << DateChangeRefusal::AutomaticTimeSync
                                      << QStringLiteral(
                                             "La date n'a pas été changée\u00A0: le système règle son horloge "
                                             "automatiquement par le réseau. Désactivez ce réglage "
                                             "automatique pour changer la date à la main.");
        QTest::newRow("no service") << DateChangeRefusal::NoService
                                    << QStringLiteral(
                                           "La date n'a pas été changée\u00A0: le service d'heure du système "
                                           "est absent et ce programme n'a pas le droit de modifier "
                                           "l'horloge.");
        QTest::newRow("out of range") << DateChangeRefusal::OutOfRange
                                      << QStringLiteral(
                                             "La date n'a pas été changée\u00A0: l'horloge du système "
                                             "n'accepte pas cette date.");
        QTest::newRow("no answer") << DateChangeRefusal::NoAnswer
                                   << QStringLiteral(
                                          "Le service d'heure du système n'a pas répondu\u00A0: la date n'a "
                                          "peut-être pas été changée. Vérifiez-la avec le bouton "
                                          "«\u00A0Date ?\u00A0».");
        QTest::newRow("other") << DateChangeRefusal::Failed
                               << QStringLiteral(
                                      "La date n'a pas été changée\u00A0: le système a refusé la "
                                      "modification.");
    }
    void refusedChanges() {
        QFETCH(DateChangeRefusal, reason);
        QFETCH(QString, message);
        RefusingClock clock(reason);
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        const Dialogue seen = ClickDate(window, Answer::Ok, QStringLiteral("05/01/2004"));
        QCOMPARE(clock.setCalls, (std::vector<CalendarDate>{CalendarDate{2004, 1, 5}}));
        QVERIFY(seen.message.shown);
        QCOMPARE(seen.message.text, message);
        // A refusal never uses the success wording.
        QVERIFY(!seen.message.text.contains(QStringLiteral("La nouvelle date est")));
        QCOMPARE(seen.message.icon, QMessageBox::Warning);
        QCOMPARE(seen.message.title, QStringLiteral("Tapirel XP"));
        QCOMPARE(int(seen.message.buttonTexts.size()), 1);
        window.Command1()->click();
        // RefusingClock never moves `now`, so the old date stays in force.
        QCOMPARE(window.Label1()->text(), QStringLiteral("09-28-2003"));
    }

    void closingAndReopeningEmptiesTheLabels() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        // The parent the window opens over; it must still be visible after each close.
        QWidget owner;
        owner.show();
        int openings = 0;
        // "Quitter" closes the first opening, the title bar's close box the second.
        for (const bool byQuitter : {true, false}) {
            bool emptyAtOpening = false;
            OnNextModal(
                [&](QWidget* modal) {
                    // Any other modal is closed so that it cannot hold the test up.
                    auto* form = qobject_cast<Form4*>(modal);
                    if (form == nullptr) {
                        modal->close();
                        return;
                    }
                    ++openings;
                    // Taken before any click, so it shows what a fresh opening displays.
                    emptyAtOpening = form->Label1()->text().isEmpty() && form->Label2()->text().isEmpty();
                    // Fills both readouts, so a reopening that showed the old values would fail
                    // emptyAtOpening.
                    form->Command1()->click();
                    form->Command2()->click();
                    if (byQuitter) {
                        form->Command4()->click();
                    } else {
                        form->close();
                    }
                },
                &owner);
            // A new Form4 is opened modally over `owner` in each round.
            OpenModal(new Form4(platform), &owner);
            QVERIFY(emptyAtOpening);
            QVERIFY(owner.isVisible());
        }
        // Both rounds reached the handler, so the window opened twice.
        QCOMPARE(openings, 2);
    }

    void aboutOpensOverThisWindow() {
        testing::FakeClock clock;
        PlatformServices platform{programs_, registry_, files_, clock, programs_};
        Form4 window(platform);
        window.show();
        QWidget* aboutParent = nullptr;
        bool sawAbout = false;
        OnNextModal(
            [&](QWidget* modal) {
                // Records whether the modal is the about box and what its parent is, then closes
                // it.
                sawAbout = qobject_cast<frmAbout*>(modal) != nullptr;
                aboutParent = modal->parentWidget();
                modal->close();
            },
            &window);
        window.AboutItem()->trigger();
        // Retries while processing events, so the check also passes if the about box opens only
        // after trigger returns.
        QTRY_VERIFY(sawAbout);
        QCOMPARE(aboutParent, &window);
        QVERIFY(window.isVisible());
    }

    void frenchDateNames_data() {
        QTest::addColumn<CalendarDate>("date");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // dddd is the full day name, d the day without padding, mmmm the full month name and yyyy
        // the four-digit year.
        const QString full = QStringLiteral("dddd d mmmm yyyy");
        QTest::newRow("lundi") << CalendarDate{2004, 1, 5} << full << QStringLiteral("lundi 5 janvier 2004");
        QTest::newRow("mardi") << CalendarDate{2000, 10, 31} << full << QStringLiteral("mardi 31 octobre 2000");
        QTest::newRow("mercredi") << CalendarDate{2007, 8, 15} << full << QStringLiteral("mercredi 15 août 2007");
        QTest::newRow("jeudi") << CalendarDate{2010, 6, 3} << full << QStringLiteral("jeudi 3 juin 2010");
        QTest::newRow("vendredi") << CalendarDate{2012, 3, 9} << full << QStringLiteral("vendredi 9 mars 2012");
        QTest::newRow("samedi") << CalendarDate{2021, 5, 22} << full << QStringLiteral("samedi 22 mai 2021");
        QTest::newRow("dimanche") << CalendarDate{2004, 2, 29} << full << QStringLiteral("dimanche 29 février 2004");
        QTest::newRow("avril") << CalendarDate{2016, 4, 17} << full << QStringLiteral("dimanche 17 avril 2016");
        // A date far outside the clock's range still gets the right French names.
        QTest::newRow("juillet") << CalendarDate{1789, 7, 14} << full << QStringLiteral("mardi 14 juillet 1789");
        QTest::newRow("septembre") << CalendarDate{2003, 9, 28} << full << QStringLiteral("dimanche 28 septembre 2003");
        QTest::newRow("novembre") << CalendarDate{2011, 11, 11} << full << QStringLiteral("vendredi 11 novembre 2011");
        QTest::newRow("décembre") << CalendarDate{2003, 12, 1} << full << QStringLiteral("lundi 1 décembre 2003");
        // Padded and short numeric forms: dd and mm pad to two digits, d and m do not, and yy
        // keeps the last two digits of the year.
        QTest::newRow("numbers") << CalendarDate{2004, 1, 5} << QStringLiteral("dd/mm/yyyy, d/m/yy")
                                 << QStringLiteral("05/01/2004, 5/1/04");
    }
    void frenchDateNames() {
        QFETCH(CalendarDate, date);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        // FormatDate is checked on its own, with no window involved.
        QCOMPARE(FormatDate(date, pattern), text);
    }
};

}  // namespace tapirel

TAPIREL_GUI_TEST_MAIN(tapirel::Form4Test)
#include "Form4Test.moc"
