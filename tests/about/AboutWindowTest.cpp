/*
 * Tests the About window by driving it through fake platform services: a program starter, a
 * registry and a file probe, all replaced before each test. Most tests open a fresh window modally
 * over an owner through WithAbout, which registers an OnNextModal callback to run while the window
 * is shown and then checks that closing deleted the window. The checks cover the texts, the
 * picture at screen scale, what a screen reader is told, the geometry, focus and tab order, and
 * each way of closing. They also cover the system-information button starting the tool the
 * registry names, or showing the unavailable message, at once or after a late failure. One test
 * follows the modal chain from the main window through a middle window to the About window and
 * back.
 */
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QtTest>

#include <functional>

#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/toolkit/PictureBox.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using tapirel::Form1;
using tapirel::Form3;
using tapirel::frmAbout;
using tapirel::testing::AnswerNextMessage;
using tapirel::testing::FakeFileProbe;
using tapirel::testing::FakeProgramStarter;
using tapirel::testing::FakeRegistry;
using tapirel::testing::OnNextModal;
using tapirel::testing::SeenMessage;

namespace {

// The five ways closes() shuts the window, one data row each in closes_data.
enum class Closing { OkClick, Escape, EnterOnOk, EnterOnPicture, CloseBox };

// The French text shown when system information cannot start; sysInfoFailingLaterIsTold expects it
// as the start of the longer failure text.
const QString kUnavailable = QStringLiteral("Les informations système ne sont pas disponibles actuellement");

}  // namespace
// Lets QTest::addColumn<Closing> and QFETCH carry the enum as test data; the macro has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Closing)

class AboutWindowTest : public QObject {
    Q_OBJECT

private:
    // Shared by every test; init replaces the starter, registry and file fakes before each one, so
    // records such as started, attempts and opens never carry over from an earlier test.
    tapirel::testing::FakePlatform fakes;

    // Opens a fresh About window modally over `owner`, runs `drive` on it
    // once shown and returns when it is closed. A window `drive` leaves
    // open is closed here, so a fault fails the test instead of hanging it.
    void WithAbout(QWidget* owner, const std::function<void(frmAbout*)>& drive) {
        // A QPointer becomes null when the window is destroyed, which the check after OpenModal
        // relies on; a raw pointer would be left dangling.
        QPointer<frmAbout> about = new frmAbout(fakes.services);
        // Registered before OpenModal because OpenModal blocks until the window closes; the
        // comparison makes sure the modal now shown is this window and not some other one.
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal, about.data());
            drive(about);
            // Closes only a window that still exists, is visible and is the top modal, so a drive
            // that already closed or deleted it is left alone.
            if (about && about->isVisible() && QApplication::activeModalWidget() == about) about->close();
        });
        tapirel::OpenModal(about, owner);
        // Null here means the window was deleted on closing, not merely hidden.
        QVERIFY(about.isNull());
    }

private Q_SLOTS:
    void init() {
        fakes.programs = FakeProgramStarter();
        fakes.registry = FakeRegistry();
        fakes.files = FakeFileProbe();
    }

    // The designed texts never show: the load sets all three.
    void textsSetAtLoad() {
        // Neither shown nor opened modally, so the texts are already in place straight after
        // construction.
        frmAbout about(fakes.services);
        QCOMPARE(about.windowTitle(), QStringLiteral("À propos de Tapirel XP"));
        QCOMPARE(about.lblTitle()->text(), QStringLiteral("Tapirel XP"));
        QCOMPARE(about.lblVersion()->text(), QStringLiteral("Version 1.0.0"));
        QCOMPARE(about.lblDescription()->text(),
                 QStringLiteral("Description de l'application : Tapirel fait des truc de WINXP"));
    }

    // Each opening builds a new frmAbout; comparing the second reading with the first shows
    // nothing from the first opening changes the next. The OK click in read ends each modal run.
    void secondOpeningShowsTheSameTexts() {
        QWidget owner;
        owner.show();
        QStringList first;
        QStringList second;
        const auto read = [](frmAbout* about, QStringList& texts) {
            texts << about->windowTitle() << about->lblTitle()->text() << about->lblVersion()->text()
                  << about->lblDescription()->text();
            about->cmdOK()->click();
        };
        WithAbout(&owner, [&](frmAbout* about) { read(about, first); });
        WithAbout(&owner, [&](frmAbout* about) { read(about, second); });
        QCOMPARE(first, (QStringList{"À propos de Tapirel XP", "Tapirel XP", "Version 1.0.0",
                                     "Description de l'application : Tapirel fait des truc de WINXP"}));
        QCOMPARE(second, first);
    }

    // The About picture's corner, drawn from the sharp @2x drawing on a
    // doubled screen (this test runs again under QT_SCALE_FACTOR=2) and from
    // the 1x one otherwise: the same corner at any scale.
    void pictureAtScreenScale() {
        frmAbout about(fakes.services);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        bool ok = false;
        qreal ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        if (!ok) ratio = 1.0;
        const QPixmap picture = about.Picture1()->pixmap();
        QCOMPARE(picture.devicePixelRatio(), ratio);
        // The size in device-independent pixels stays 800x600 at any ratio; at ratio 2 the pixmap
        // holds 1600x1200 pixels.
        QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(800, 600));

        // Converted to one format and set to ratio 1 on both sides, so QImage equality compares
        // raw pixels. At ratio 2 the grab of the 281x185 box is 562x370 pixels and is matched
        // against that corner of the @2x drawing.
        QImage shot = about.Picture1()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.setDevicePixelRatio(1);
        QImage drawing(ratio > 1 ? QStringLiteral(":/images/about@2x.jpg") : QStringLiteral(":/images/about.jpg"));
        drawing.setDevicePixelRatio(1);
        QCOMPARE(shot, drawing.copy(QRect(QPoint(0, 0), shot.size())).convertToFormat(QImage::Format_RGB32));
    }

    // The picture opens nothing, so a screen reader hears a named graphic
    // it can focus, not a button that does nothing.
    void pictureForScreenReaders() {
        frmAbout about(fakes.services);
        // A null interface stops the test here, before role() is read.
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(about.Picture1());
        QVERIFY(picture);
        QCOMPARE(picture->role(), QAccessible::Graphic);
        QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Emblème de Tapirel XP"));
        QVERIFY(picture->state().focusable);
        // The interface exists but offers no press action, so nothing suggests the picture can be
        // activated.
        QVERIFY(picture->actionInterface());
        QVERIFY(!picture->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    void layout() {
        frmAbout about(fakes.services);
        // Equal minimum and maximum sizes fix the window at one size.
        QCOMPARE(about.client()->size(), QSize(656, 296));
        QCOMPARE(about.minimumSize(), about.maximumSize());  // not resizable
        QCOMPARE(about.palette().color(QPalette::Window), QColor(255, 0, 0));
        const Qt::WindowFlags flags = about.windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // No icon of its own, and not the program's either.
        const QImage icon = about.windowIcon().pixmap(16, 16).toImage();
        QVERIFY(!icon.isNull());
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) QCOMPARE(qAlpha(icon.pixel(x, y)), 0);

        // The About picture is drawn whole and unscaled: the box shows its corner.
        QCOMPARE(about.Picture1()->geometry(), QRect(16, 0, 281, 185));
        QCOMPARE(about.Picture1()->pixmap().size(), QSize(800, 600));
        QVERIFY(!about.Picture1()->hasScaledContents());
        QCOMPARE(about.Picture1()->alignment(), Qt::AlignLeft | Qt::AlignTop);

        QCOMPARE(about.lblTitle()->geometry(), QRect(312, 16, 259, 32));
        QCOMPARE(about.lblVersion()->geometry(), QRect(312, 52, 259, 15));
        QCOMPARE(about.lblDescription()->geometry(), QRect(312, 75, 259, 78));
        QCOMPARE(about.cmdOK()->geometry(), QRect(560, 168, 84, 23));
        QCOMPARE(about.cmdSysInfo()->geometry(), QRect(560, 205, 83, 23));
        // A one-pixel-high widget that shows as a grey rule through its Window colour.
        QCOMPARE(about.Line1()->geometry(), QRect(104, 200, 371, 1));
        QCOMPARE(about.Line1()->palette().color(QPalette::Window), QColor(128, 128, 128));

        // Labels have a light ground of their own, not the window's red nor
        // the theme's (which may be dark under their black text).
        for (QLabel* label : {about.lblTitle(), about.lblVersion(), about.lblDescription()}) {
            QVERIFY(label->autoFillBackground());
            QCOMPARE(label->palette().color(QPalette::Window), QColor(212, 208, 200));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
            QVERIFY(label->wordWrap());
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(about.cmdSysInfo()->text(), QStringLiteral("&Infos système..."));
        // Being the default button is what lets Return close the window, as closes() checks.
        QVERIFY(about.cmdOK()->isDefault());
    }

    void opensAtItsFixedPlaceWithOkFocused() {
        QWidget owner;
        // The owner is placed away from the corner so the expected position shows the window does
        // not follow its owner.
        owner.setGeometry(400, 300, 200, 100);
        owner.show();
        QPoint clientCorner;
        QString focused;
        QStringList tabOrder;
        WithAbout(&owner, [&](frmAbout* about) {
            QVERIFY(QTest::qWaitForWindowActive(about));
            // Measured at the client area, so the frame and title bar do not count; at 15 twips
            // per pixel, 2340 and 1935 twips give 156 and 129.
            clientCorner = about->client()->mapToGlobal(QPoint(0, 0));
            focused = about->focusWidget()->objectName();
            // Three Tabs starting from OK visit cmdSysInfo, Picture1 and back to OK; the labels,
            // with NoFocus, are never visited.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(about->focusWidget(), Qt::Key_Tab);
                tabOrder << about->focusWidget()->objectName();
            }
            about->cmdOK()->click();
        });
        // 2340 and 1935 twips from the screen's corner, whatever the owner.
        QCOMPARE(clientCorner, QPoint(156, 129));
        QCOMPARE(focused, QStringLiteral("cmdOK"));
        QCOMPARE(tabOrder, (QStringList{"cmdSysInfo", "Picture1", "cmdOK"}));
    }

    void closes_data() {
        QTest::addColumn<Closing>("how");
        QTest::newRow("OK clicked") << Closing::OkClick;
        QTest::newRow("Esc") << Closing::Escape;
        QTest::newRow("Enter on OK") << Closing::EnterOnOk;
        QTest::newRow("Enter on the picture") << Closing::EnterOnPicture;
        QTest::newRow("close box") << Closing::CloseBox;
    }

    void closes() {
        QFETCH(Closing, how);
        QWidget owner;
        owner.show();
        bool closedByIt = false;
        WithAbout(&owner, [&](frmAbout* about) {
            // Some ways of closing delete the window during the key or click, so it is read
            // afterwards only through this pointer; null and hidden both count as closed.
            QPointer<frmAbout> watched = about;
            QVERIFY(QTest::qWaitForWindowActive(about));
            switch (how) {
                case Closing::OkClick:
                    QTest::mouseClick(about->cmdOK(), Qt::LeftButton);
                    break;
                case Closing::Escape:
                    // Sent to the focused widget, which is OK when the window opens.
                    QTest::keyClick(about->focusWidget(), Qt::Key_Escape);
                    break;
                case Closing::EnterOnOk:
                    QTest::keyClick(about->cmdOK(), Qt::Key_Return);
                    break;
                case Closing::EnterOnPicture:
                    // Picture1 gets focus first so Return goes to it, showing Return closes the
                    // window even when OK is not focused.
                    about->Picture1()->setFocus();
                    QTest::keyClick(about->Picture1(), Qt::Key_Return);
                    break;
                case Closing::CloseBox:
                    // Stands in for the close box, which sends the same close request.
                    about->close();
                    break;
            }
            closedByIt = watched.isNull() || !watched->isVisible();
        });
        QVERIFY(closedByIt);
        QVERIFY(owner.isVisible());
        // No way of closing starts any program.
        QVERIFY(fakes.programs.attempts.empty());
    }

    void sysInfoStartsTheToolAndStaysOpen_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Alt+I") << true;
        QTest::newRow("click") << false;
    }

    void sysInfoStartsTheToolAndStaysOpen() {
        QFETCH(bool, byKeyboard);
        const std::string tool = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)";
        // Stored as a type 1 value, a registry string, ending in its NUL byte; the start in 779
        // expects the path without it.
        fakes.registry.Set(R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)", "PATH", {1, tool + '\0'});
        QWidget owner;
        owner.show();
        bool stillOpen = false;
        WithAbout(&owner, [&](frmAbout* about) {
            QVERIFY(QTest::qWaitForWindowActive(about));
            if (byKeyboard) {
                // The access key presses the button as a click seen on
                // screen, which lands a moment later: wait for it.
                bool clicked = false;
                // The nested loop waits for the delayed click. It runs only if the click has not
                // already landed during keyClick; otherwise exec would wait for a signal that has
                // already been sent.
                QEventLoop untilClicked;
                connect(about->cmdSysInfo(), &QPushButton::clicked, &untilClicked, [&] {
                    clicked = true;
                    untilClicked.quit();
                });
                QTest::keyClick(about->focusWidget(), Qt::Key_I, Qt::AltModifier);
                if (!clicked) untilClicked.exec();
            } else {
                QTest::mouseClick(about->cmdSysInfo(), Qt::LeftButton);
            }
            stillOpen = about->isVisible();
            about->cmdOK()->click();
        });
        QCOMPARE(fakes.programs.started, std::vector<std::string>{tool});
        QVERIFY(stillOpen);
    }

    // What the registry names goes to the registry's own starter, which a
    // backend may hold to stricter rules than the tools' fixed paths.
    void sysInfoStartsThroughTheRegistryStarter() {
        const std::string tool = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)";
        fakes.registry.Set(R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)", "PATH", {1, tool + '\0'});
        FakeProgramStarter registryPrograms;
        // Built by hand so that the registry's starter is a separate fake from the tools' one; 801
        // checks the tools' starter saw no attempt at all.
        tapirel::PlatformServices services{fakes.programs, fakes.registry, fakes.files, fakes.clock, registryPrograms};
        QWidget owner;
        owner.show();
        QPointer<frmAbout> about = new frmAbout(services);
        OnNextModal([&](QWidget* modal) {
            QCOMPARE(modal, about.data());
            QTest::mouseClick(about->cmdSysInfo(), Qt::LeftButton);
            about->cmdOK()->click();
        });
        // Not through WithAbout, which always uses fakes.services; otherwise it follows the same
        // open-drive-check pattern.
        tapirel::OpenModal(about, &owner);
        QVERIFY(about.isNull());
        QCOMPARE(registryPrograms.started, std::vector<std::string>{tool});
        QVERIFY(fakes.programs.attempts.empty());
    }

    void sysInfoUnavailableShowsTheMessage() {
        QWidget owner;
        owner.show();
        SeenMessage seen;
        bool stillOpen = false;
        WithAbout(&owner, [&](frmAbout* about) {
            // Answers the message box that appears over the About window and records its text,
            // title and icon in seen.
            AnswerNextMessage(seen, about);
            QTest::mouseClick(about->cmdSysInfo(), Qt::LeftButton);
            stillOpen = about->isVisible();
            about->cmdOK()->click();
        });
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, kUnavailable);
        QCOMPARE(seen.title, QStringLiteral("Tapirel XP"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QVERIFY(stillOpen);
        // With nothing set in the fresh registry, the lookup opens the registry exactly twice and
        // then gives up without starting anything.
        QCOMPARE(fakes.registry.opens.size(), std::size_t{2});
        QVERIFY(fakes.programs.attempts.empty());
    }

    // The tool starts, then fails in its first seconds: the About window's
    // own message says so, with the starter's reason.
    void sysInfoFailingLaterIsTold() {
        const std::string tool = R"(C:\Program Files\Common Files\Microsoft Shared\MSInfo\msinfo32.exe)";
        fakes.registry.Set(R"(SOFTWARE\Microsoft\Shared Tools\MSINFO)", "PATH", {1, tool + '\0'});
        // The tool is made to end early with exit code 53, which the expected message repeats.
        fakes.programs.failingEarly[tool] = {tapirel::StartRefusal::WineEndedEarly, {}, {}, 53, {}, false};
        QWidget owner;
        owner.show();
        QString text;
        QMessageBox::Icon icon = QMessageBox::Warning;
        WithAbout(&owner, [&](frmAbout* about) {
            // Registered with the About window as parent, to catch the message box shown over it;
            // it records the text and icon and then accepts the box.
            OnNextModal(
                [&](QWidget* modal) {
                    auto* box = qobject_cast<QMessageBox*>(modal);
                    QVERIFY(box);
                    text = box->text();
                    icon = box->icon();
                    box->accept();
                },
                about);
            QTest::mouseClick(about->cmdSysInfo(), Qt::LeftButton);
            // The click returned before anything was told.
            QVERIFY(text.isEmpty());
            // Keeps the event loop running for up to 60 seconds until the late message has been
            // shown and answered.
            QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 60000);
            about->cmdOK()->click();
        });
        // A no-break space goes before the colon and before the exit code, as French typography
        // sets them.
        QCOMPARE(text, kUnavailable + QStringLiteral("\u00A0: Wine n'a pas pu lancer le programme, ou celui-ci s'est "
                                                     "arrêté aussitôt (code de sortie\u00A053)."));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(fakes.programs.started, std::vector<std::string>{tool});
    }

    // "A Propos de" opens the About window over its caller, which waits in
    // turn over the main window; closing it hands input back down the chain.
    void chain_data() {
        // Opener is the objectName of a picture on the main window; aboutItem is the objectName of
        // the QAction in the middle window that opens the About window.
        QTest::addColumn<QString>("opener");  // the main window's picture
        QTest::addColumn<QString>("aboutItem");
        QTest::newRow("tools") << QStringLiteral("Picture1") << QStringLiteral("pros");
        QTest::newRow("calculator") << QStringLiteral("Picture6") << QStringLiteral("a_prpos");
        QTest::newRow("date and time") << QStringLiteral("Picture3") << QStringLiteral("a_prpos_de");
    }

    void chain() {
        QFETCH(QString, opener);
        QFETCH(QString, aboutItem);
        Form1 main(fakes.services);
        main.show();
        QPointer<QWidget> middle;
        QPointer<QWidget> about;
        QWidget* middleSeen = nullptr;  // compared only, never used after closing
        QWidget* aboutOwner = nullptr;
        QWidget* middleOwner = nullptr;
        bool aboutOnTop = false;
        QWidget* modalAfterAbout = nullptr;

        // The outer callback catches the middle window that the opener's click shows. The inner
        // one, registered with that window as parent, catches the About window opened over it.
        OnNextModal([&](QWidget* second) {
            middle = second;
            middleSeen = second;
            middleOwner = second->parentWidget();
            auto* item = second->findChild<QAction*>(aboutItem);
            QVERIFY2(item, qPrintable(aboutItem));
            OnNextModal(
                [&](QWidget* third) {
                    about = third;
                    aboutOwner = third->parentWidget();
                    // True only if the third modal is an About window and the active modal at that
                    // moment.
                    aboutOnTop = qobject_cast<frmAbout*>(third) && QApplication::activeModalWidget() == third;
                    static_cast<frmAbout*>(third)->cmdOK()->click();
                },
                second);
            // The About window opens from the event loop, after the item's trigger.
            item->trigger();
            // trigger() only schedules the opening, so the loop keeps running until the inner
            // callback has seen and closed the About window.
            QTRY_VERIFY(aboutOnTop);
            // Read after the About window has closed, to learn which window regained the modal
            // focus.
            modalAfterAbout = QApplication::activeModalWidget();
            // Closing the middle window ends its modal run, so the outer click below can return.
            second->close();
        });
        // Returns only after the whole chain has opened and closed.
        QTest::mouseClick(main.findChild<QWidget*>(opener), Qt::LeftButton);

        QVERIFY(middleSeen != nullptr);
        QVERIFY(aboutOnTop);
        QCOMPARE(aboutOwner, middleSeen);
        QCOMPARE(middleOwner, static_cast<QWidget*>(&main));
        // Back to the middle window once the About window is closed.
        QCOMPARE(modalAfterAbout, middleSeen);
        QVERIFY(about.isNull());
        QVERIFY(middle.isNull());
        // No modal window remains once both windows are closed.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(main.isVisible());
    }
};

TAPIREL_GUI_TEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
