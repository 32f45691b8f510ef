// The window services: modal opening and unloading, ending the program,
// the message box, French texts and font stand-ins; and the embedded pictures.
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <memory>

#include "about/frmAbout.h"
#include "app/Form1.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/Calculatrice.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"

using tapirel::testing::AnswerNextMessage;
using tapirel::testing::OnNextModal;
using tapirel::testing::SeenMessage;

namespace {

// A window that counts its builds, as a window's load handler would.
class CountingWindow : public QWidget {
public:
    explicit CountingWindow(int& builds) : QWidget(nullptr, Qt::Window) { ++builds; }
};

}  // namespace

class WindowServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A window keeps only the title-bar boxes it has: where the title bar
    // is drawn by Qt (Wayland without server-side decorations) every box
    // is there, and a double click on the title maximises, so a state the
    // window must not take is undone at once, its size unchanged.
    void windowStatesFollowTheBoxes_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("asked");  // Qt::WindowState
        QTest::addColumn<bool>("kept");
        QTest::newRow("main window maximised") << "Form1" << int(Qt::WindowMaximized) << true;
        QTest::newRow("date window maximised") << "Form4" << int(Qt::WindowMaximized) << true;
        QTest::newRow("calculator maximised") << "Calculatrice" << int(Qt::WindowMaximized) << false;
        QTest::newRow("calculator full screen") << "Calculatrice" << int(Qt::WindowFullScreen) << false;
        QTest::newRow("calculator minimised") << "Calculatrice" << int(Qt::WindowMinimized) << true;
        QTest::newRow("About maximised") << "frmAbout" << int(Qt::WindowMaximized) << false;
        QTest::newRow("About minimised") << "frmAbout" << int(Qt::WindowMinimized) << false;
    }
    void windowStatesFollowTheBoxes() {
        QFETCH(QString, window);
        QFETCH(int, asked);
        QFETCH(bool, kept);
        tapirel::testing::FakePlatform fakes;
        tapirel::CalculatorEngine engine;
        std::unique_ptr<QWidget> shown;
        if (window == QLatin1String("Form1")) {
            shown = std::make_unique<tapirel::Form1>(fakes.services);
        } else if (window == QLatin1String("Form4")) {
            shown = std::make_unique<tapirel::Form4>(fakes.services);
        } else if (window == QLatin1String("Calculatrice")) {
            shown = std::make_unique<tapirel::Calculatrice>(engine, fakes.services);
        } else {
            shown = std::make_unique<tapirel::frmAbout>(fakes.services);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QSize before = shown->size();
        shown->setWindowState(Qt::WindowState(asked));
        QTest::qWait(50);
        QCOMPARE(bool(shown->windowState() & Qt::WindowState(asked)), kept);
        if (!kept) {
            // Wine, with no window manager, gives a window taken out of full
            // screen back smaller by its frame (537x410 for 545x437): Wine's
            // own, as the offscreen and X11 platforms keep the size. The
            // state itself is undone there too (checked above).
            if (tapirel::testing::UnderWine() && asked == int(Qt::WindowFullScreen)) {
                QSKIP("Wine's unmanaged windows come back from full screen without their frame");
            }
            QCOMPARE(shown->size(), before);
        }
    }

    // OpenModal shows the window modally over its owner and returns only
    // once the window is unloaded, which destroys it; both ways of unloading
    // (UnloadWindow and the close box) end the call.
    void openModalWaitsUntilUnloaded_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("UnloadWindow") << false;
        QTest::newRow("close box") << true;
    }

    void openModalWaitsUntilUnloaded() {
        QFETCH(bool, closeBox);
        QWidget owner;
        owner.show();
        int builds = 0;
        QPointer<QWidget> window = new CountingWindow(builds);
        bool seenModal = false;
        bool seenOverOwner = false;
        bool ownerBlocked = false;
        bool returnedEarly = true;
        bool returned = false;
        OnNextModal([&](QWidget* modal) {
            seenModal = modal == window && window->isModal() && window->isVisible();
            seenOverOwner = window->parentWidget() == &owner && window->isWindow();
            ownerBlocked = QGuiApplication::modalWindow() == window->windowHandle();
            returnedEarly = returned;
            if (closeBox) {
                window->close();
            } else {
                tapirel::UnloadWindow(window);
            }
        });
        tapirel::OpenModal(window, &owner);
        returned = true;
        QVERIFY(seenModal);
        QVERIFY(seenOverOwner);
        QVERIFY(ownerBlocked);
        QVERIFY(!returnedEarly);
        QVERIFY(!window);  // its controls never outlive the opening
        QCOMPARE(builds, 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // EndProgram leaves every event loop, the nested one of an open modal
    // window too, and hides every window at once.
    void endProgramFromAModalWindow() {
        QWidget owner;
        owner.show();
        QPointer<QWidget> window;
        bool openModalReturned = false;
        QTimer::singleShot(0, &owner, [&] {
            int builds = 0;
            window = new CountingWindow(builds);
            OnNextModal([](QWidget*) { tapirel::EndProgram(); });
            tapirel::OpenModal(window, &owner);
            openModalReturned = true;
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(openModalReturned);
        QVERIFY(!owner.isVisible());
        QVERIFY(!window || !window->isVisible());
    }

    void showMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<int>("expectedIcon");
        QTest::newRow("plain, untitled") << "Date incorrecte." << int(tapirel::MessageStyle::Plain) << ""
                                         << "Tapirel XP" << int(QMessageBox::NoIcon);
        QTest::newRow("exclamation, titled")
            << "Division par zéro." << int(tapirel::MessageStyle::Exclamation) << "Calculatrice"
            << "Calculatrice" << int(QMessageBox::Warning);
        QTest::newRow("exclamation, untitled") << "Attention" << int(tapirel::MessageStyle::Exclamation) << ""
                                               << "Tapirel XP" << int(QMessageBox::Warning);
    }

    // One OK button, the icon of the style, the application title by default;
    // the call returns when the box is closed.
    void showMessage() {
        QFETCH(QString, text);
        QFETCH(int, style);
        QFETCH(QString, title);
        QFETCH(QString, expectedTitle);
        QFETCH(int, expectedIcon);
        SeenMessage seen;
        AnswerNextMessage(seen);
        tapirel::ShowMessage(text, static_cast<tapirel::MessageStyle>(style), title);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, expectedTitle);
        QCOMPARE(int(seen.icon), expectedIcon);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(seen.modal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Qt's own buttons and the locale speak French, whatever the machine's settings.
    void frenchLanguage() {
        QCOMPARE(QLocale().language(), QLocale::French);
        QCOMPARE(QLocale().toString(12.5), QStringLiteral("12,5"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    }

    // The fonts the windows were designed with resolve to installed faces
    // of the same kind.
    void fontStandIns_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("acceptable");
        QTest::newRow("Tempus Sans ITC") << "Tempus Sans ITC" << QStringList({"URW Chancery L", "Z003"});
        QTest::newRow("MS Sans Serif") << "MS Sans Serif" << QStringList({"Liberation Sans", "DejaVu Sans"});
        QTest::newRow("System") << "System" << QStringList({"DejaVu Sans", "Liberation Sans"});
    }

    void fontStandIns() {
        QFETCH(QString, family);
        QFETCH(QStringList, acceptable);
        // Without the foundry that fontconfig may add: "Z003 [urw]".
        const QString resolved = QFontInfo(QFont(family)).family().section(QStringLiteral(" ["), 0, 0);
        QVERIFY2(acceptable.contains(resolved), qPrintable(family + QStringLiteral(" -> ") + resolved));
    }

    // Every picture is linked into the program and the tests, at its size.
    void pictures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("padlock") << ":/icons/padlock-32.png" << QSize(32, 32);
        QTest::newRow("crest") << ":/icons/crest.png" << QSize(32, 32);
        QTest::newRow("tools") << ":/icons/tools.png" << QSize(32, 32);
        QTest::newRow("datetime") << ":/icons/datetime.png" << QSize(16, 16);
        QTest::newRow("calculator") << ":/images/calculator.png" << QSize(48, 48);
        QTest::newRow("looped square") << ":/images/looped-square.png" << QSize(32, 32);
        QTest::newRow("computer") << ":/images/computer.png" << QSize(32, 32);
        QTest::newRow("about") << ":/images/about.jpg" << QSize(800, 600);
    }

    void pictures() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QPixmap picture(path);
        QVERIFY2(!picture.isNull(), qPrintable(path));
        QCOMPARE(picture.size(), size);
    }

    // The program icon is a 16-colour picture: olive, yellow and black among them.
    void padlockColours() {
        const QImage padlock = QImage(QStringLiteral(":/icons/padlock-32.png")).convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < padlock.height(); ++y) {
            for (int x = 0; x < padlock.width(); ++x) {
                const QRgb pixel = padlock.pixel(x, y);
                if (qAlpha(pixel) != 0) colours.insert(pixel | 0xff000000u);
            }
        }
        QVERIFY(colours.size() <= 16);
        QVERIFY(colours.contains(qRgb(128, 128, 0)));
        QVERIFY(colours.contains(qRgb(255, 255, 0)));
        QVERIFY(colours.contains(qRgb(0, 0, 0)));
    }

    // Every fixed message keeps its colons and « » with their words on one
    // line: a non-breaking space before ":" and inside « ». (The soak checks
    // the same of every box it meets, program-start reasons included.)
    void messageSpacing_data() {
        using tapirel::Calculatrice;
        using tapirel::ConversionDirection;
        using tapirel::ConversionFailure;
        using tapirel::DateChangeRefusal;
        using Notification = tapirel::CalculatorEngine::Notification;
        QTest::addColumn<QString>("text");
        QTest::newRow("division by zero") << Calculatrice::NotificationText(Notification::DivisionByZero);
        QTest::newRow("overflow") << Calculatrice::NotificationText(Notification::Overflow);
        for (const auto direction : {ConversionDirection::EurosToFrancs, ConversionDirection::FrancsToEuros}) {
            for (const auto failure : {ConversionFailure::NotANumber, ConversionFailure::OutOfRange}) {
                const QString text = Calculatrice::ConversionFailureText(direction, failure);
                QTest::newRow(qPrintable(QStringLiteral("conversion: ") + text)) << text;
            }
        }
        for (const auto reason :
             {DateChangeRefusal::NotAuthorised, DateChangeRefusal::AutomaticTimeSync, DateChangeRefusal::NoService,
              DateChangeRefusal::OutOfRange, DateChangeRefusal::NoAnswer, DateChangeRefusal::Failed}) {
            const QString text = tapirel::DateRefusalMessage(reason);
            QTest::newRow(qPrintable(QStringLiteral("date: ") + text.left(50))) << text;
        }
    }
    void messageSpacing() {
        QFETCH(QString, text);
        QCOMPARE(tapirel::testing::FrenchSpacingFault(text), QString());
    }

    // The check itself: each fault it must see, and what it must let pass.
    void frenchSpacingCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fault");
        QTest::newRow("plain space before the colon") << QStringLiteral("La date n'a pas été changée : non") << true;
        QTest::newRow("no space before the colon") << QStringLiteral("changée: non") << true;
        QTest::newRow("plain spaces inside « »") << QStringLiteral("le bouton « Date ? ».") << true;
        QTest::newRow("plain space before »") << QStringLiteral("le bouton «\u00A0Date ? ».") << true;
        QTest::newRow("non-breaking spaces")
            << QStringLiteral("changée\u00A0: le bouton «\u00A0Date ?\u00A0».") << false;
        QTest::newRow("no colon, no quotes") << QStringLiteral("Division par zéro.") << false;
        QTest::newRow("a drive letter") << QStringLiteral("le fichier «\u00A0C:\\WINDOWS\\regedit.exe\u00A0».")
                                        << false;
    }
    void frenchSpacingCheck() {
        QFETCH(QString, text);
        QFETCH(bool, fault);
        QCOMPARE(!tapirel::testing::FrenchSpacingFault(text).isEmpty(), fault);
    }
};

TAPIREL_GUI_TEST_MAIN(WindowServicesTest)
#include "WindowServicesTest.moc"
