// The main window: its layout, the calculator it opens modally, and the
// three ways of ending the program.
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include "app/Form1.h"
#include "app/toolkit/PictureBox.h"
#include "calculator/Calculatrice.h"
#include "calculator/ReadoutLabel.h"
#include "datetime/Form4.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"
#include "tools/Form3.h"

using tapirel::Form1;
using tapirel::testing::OnNextModal;

namespace {

// A click as the window system delivers it, to a point of the window: it
// goes through Qt's modality rules, which a click sent straight to a widget
// would bypass.
void ClickWindowAt(QWidget& window, QWidget* target, QPoint point = QPoint(-1, -1)) {
    if (point == QPoint(-1, -1)) point = target->rect().center();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(&window, point));
}

// The screen's scale this run expects: the same tests also run under
// QT_SCALE_FACTOR=2, where the pictures must come from their @2x drawings.
qreal ExpectedRatio() {
    bool ok = false;
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

QString TwiceTheSize(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("@2x") +
           path.mid(path.lastIndexOf(QLatin1Char('.')));
}

// Every accessible object under `root` whose role is `role`.
void CollectRole(QAccessibleInterface* root, QAccessible::Role role, QList<QAccessibleInterface*>& found) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child) continue;
        if (child->role() == role) found << child;
        CollectRole(child, role, found);
    }
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private:
    tapirel::testing::FakePlatform fakes_;

private Q_SLOTS:
    void windowProperties() {
        Form1 form(fakes_.services);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Tapirel XP"));
        QCOMPARE(form.client()->size(), QSize(525, 371));
        QVERIFY(form.menuBar()->height() > 0);
        QCOMPARE(form.client()->y(), form.menuBar()->geometry().bottom() + 1);
        // An ordinary resizable window.
        QVERIFY(form.minimumSize() != form.maximumSize());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(0, 255, 0));
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.focusWidget(), form.Picture6());

        // Rendered colours: the green ground and label, the yellow ground of
        // Picture6 beside its 48-pixel picture, the grey ground of the others.
        const QImage shot = form.client()->grab().toImage();
        QCOMPARE(shot.pixelColor(400, 320), QColor(0, 255, 0));
        QCOMPARE(shot.pixelColor(370, 160), QColor(0, 255, 0));  // Label1, right of its text
        QCOMPARE(shot.pixelColor(48, 40), QColor(255, 255, 0));
        QCOMPARE(shot.pixelColor(40, 140), QColor(212, 208, 200));
        QCOMPARE(shot.pixelColor(40, 212), QColor(212, 208, 200));
    }

    void layout_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("place");  // pixels in the client area
        QTest::addColumn<QSize>("picture");
        QTest::newRow("Picture6") << "Picture6" << QRect(0, 32, 49, 49) << QSize(48, 48);
        QTest::newRow("Picture3") << "Picture3" << QRect(0, 104, 49, 49) << QSize(32, 32);
        QTest::newRow("Label1") << "Label1" << QRect(160, 104, 217, 65) << QSize();
        QTest::newRow("Picture1") << "Picture1" << QRect(0, 176, 49, 49) << QSize(32, 32);
        QTest::newRow("Quitter") << "Quitter" << QRect(168, 232, 113, 41) << QSize();
    }

    void layout() {
        QFETCH(QString, control);
        QFETCH(QRect, place);
        QFETCH(QSize, picture);
        Form1 form(fakes_.services);
        auto* widget = form.client()->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), place);
        if (picture.isValid()) {
            auto* box = qobject_cast<tapirel::PictureBox*>(widget);
            QVERIFY(box);
            // The same logical size at any scale: the layout does not move.
            QCOMPARE(box->pixmap().deviceIndependentSize().toSize(), picture);
            QCOMPARE(box->pixmap().devicePixelRatio(), ExpectedRatio());
            QCOMPARE(box->pixmap().size(), picture * ExpectedRatio());
            QVERIFY(!box->hasScaledContents());
        }
    }

    void controls() {
        Form1 form(fakes_.services);
        QCOMPARE(form.Label1()->text(), QStringLiteral("Programme fait par ZEPHIRAUD"));
        QCOMPARE(form.Label1()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.Label1()->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(form.Quitter()->text(), QStringLiteral("Quitter"));
        const QFont font = form.Quitter()->font();
        QCOMPARE(font.family(), QStringLiteral("Tempus Sans ITC"));
        QCOMPARE(font.pointSizeF(), 9.75);
        QVERIFY(font.bold());
        QVERIFY(font.italic());

        // Focus order: the three pictures top to bottom, then Quitter.
        QStringList order;
        QWidget* widget = form.Picture6();
        do {
            if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != form.Picture6() && order.size() < 20);
        QCOMPARE(order, QStringList({"Picture6", "Picture3", "Picture1", "Quitter"}));

        // Menus: "Fichier" > "Quitter" and "Aide" > "A Propos de", each
        // menu's first letter underlined for Alt.
        const QList<QAction*> menus = form.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("&Fichier"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Aide"));
        QCOMPARE(menus[0]->menu()->actions(), QList<QAction*>({form.FileEnd()}));
        QCOMPARE(menus[1]->menu()->actions(), QList<QAction*>({form.HelpAbout()}));
        QCOMPARE(form.FileEnd()->text(), QStringLiteral("Quitter"));
        QCOMPARE(form.HelpAbout()->text(), QStringLiteral("&A Propos de"));
    }

    void pictures_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("opens");  // the class of the window it opens
        QTest::newRow("Picture6") << "Picture6"
                                  << ":/images/calculator.png"
                                  << "Calculatrice" << tapirel::Calculatrice::staticMetaObject.className();
        QTest::newRow("Picture3") << "Picture3"
                                  << ":/images/looped-square.png"
                                  << "Date et Heure" << tapirel::Form4::staticMetaObject.className();
        QTest::newRow("Picture1") << "Picture1"
                                  << ":/images/computer.png"
                                  << "Utilitaire de Windows XP" << tapirel::Form3::staticMetaObject.className();
    }

    // Each picture is drawn pixel for pixel from its drawing at the screen's
    // scale: the 1x file at 1, the sharp @2x file at 2 (not the 1x one blown up).
    void picturesDrawnAtScreenScale_data() { pictures_data(); }
    void picturesDrawnAtScreenScale() {
        QFETCH(QString, control);
        QFETCH(QString, resource);
        Form1 form(fakes_.services);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Quitter()->setFocus();  // no focus frame over the picture
        auto* box = form.client()->findChild<tapirel::PictureBox*>(control);
        QVERIFY(box);
        QCOMPARE(box->devicePixelRatioF(), ExpectedRatio());

        QImage expected =
            QImage(ExpectedRatio() > 1 ? TwiceTheSize(resource) : resource).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        expected.setDevicePixelRatio(1);
        QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), box->size() * ExpectedRatio());
        shot = shot.copy(QRect(QPoint(0, 0), expected.size()));
        shot.setDevicePixelRatio(1);
        QCOMPARE(shot, expected);
    }

    // The focused picture shows a frame round its picture; the box's edge
    // beyond the picture keeps the ground colour of the layout.
    void focusFrame_data() { pictures_data(); }
    void focusFrame() {
        QFETCH(QString, control);
        Form1 form(fakes_.services);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* box = form.client()->findChild<tapirel::PictureBox*>(control);
        QVERIFY(box);
        form.Quitter()->setFocus();
        const QImage unfocused = box->grab().toImage();
        box->setFocus();
        QVERIFY(box->hasFocus());
        const QImage focused = box->grab().toImage();
        QVERIFY(focused != unfocused);
        const QColor ground = box->palette().color(QPalette::Window);
        const int edge = focused.width() - 1;  // the column right of every picture
        QCOMPARE(focused.pixelColor(edge, focused.height() / 2), ground);
        QCOMPARE(unfocused.pixelColor(edge, focused.height() / 2), ground);
    }

    // A screen reader sees each picture as a button with its name, and its
    // press action opens the picture's window, as a click does.
    void accessiblePictures_data() { pictures_data(); }
    void accessiblePictures() {
        QFETCH(QString, control);
        QFETCH(QString, accessibleName);
        QFETCH(QString, opens);
        Form1 form(fakes_.services);
        form.show();
        auto* box = form.client()->findChild<tapirel::PictureBox*>(control);
        QVERIFY(box);
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(box);
        QVERIFY(picture);
        QCOMPARE(picture->role(), QAccessible::Button);
        QCOMPARE(picture->text(QAccessible::Name), accessibleName);
        QVERIFY(picture->state().focusable);
        QAccessibleActionInterface* actions = picture->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

        QString opened;
        OnNextModal([&](QWidget* modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
        QSignalSpy clicks(box, &tapirel::PictureBox::clicked);
        // The press is answered at once, before the window opens: a screen
        // reader is not kept waiting until the window is closed again.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 0);
        QVERIFY(opened.isEmpty());
        QTRY_COMPARE(clicks.count(), 1);
        QCOMPARE(opened, opens);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // While the calculator is open, pressing the main window's pictures
    // through the screen reader opens nothing, as clicks on them do nothing.
    void accessiblePressOnBlockedWindow() {
        Form1 form(fakes_.services);
        form.show();
        int extraWindows = 0;
        bool calculatorOpened = false;
        OnNextModal([&](QWidget* modal) {
            calculatorOpened = qobject_cast<tapirel::Calculatrice*>(modal) != nullptr;
            // Should a press get through, this closes each window it opens
            // from inside that window's own loop, and counts them.
            QTimer guard;
            guard.setInterval(1);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                QWidget* top = QApplication::activeModalWidget();
                if (top && top != modal) {
                    ++extraWindows;
                    top->close();
                }
            });
            guard.start(0);
            for (tapirel::PictureBox* box : {form.Picture6(), form.Picture3(), form.Picture1()}) {
                QAccessible::queryAccessibleInterface(box)->actionInterface()->doAction(
                    QAccessibleActionInterface::pressAction());
            }
            QCoreApplication::processEvents();
            modal->close();
        });
        ClickWindowAt(form, form.Picture6());
        QVERIFY(calculatorOpened);
        QCOMPARE(extraWindows, 0);
    }

    // Walking the main window as a screen reader does finds four buttons:
    // the three pictures and "Quitter".
    void accessibleButtons() {
        Form1 form(fakes_.services);
        form.show();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(window);
        QList<QAccessibleInterface*> buttons;
        CollectRole(window, QAccessible::Button, buttons);
        QStringList names;
        int pictures = 0;
        for (QAccessibleInterface* button : buttons) {
            names << button->text(QAccessible::Name);
            if (qobject_cast<tapirel::PictureBox*>(button->object())) ++pictures;
        }
        QCOMPARE(names, QStringList({"Calculatrice", "Date et Heure", "Utilitaire de Windows XP", "Quitter"}));
        QCOMPARE(pictures, 3);
    }

    // A click on Picture6 opens the calculator modally over the main window;
    // meanwhile clicks on the main window do nothing. Closing it returns to
    // the main window, and the next click builds the calculator afresh.
    void picture6OpensTheCalculator() {
        Form1 form(fakes_.services);
        form.show();
        QPointer<tapirel::Calculatrice> opened;
        int calculatorsWhileOpen = 0;
        int extraWindows = 0;
        bool ownerIsForm = false;
        bool stillShown = false;
        QWidget* popup = nullptr;
        OnNextModal([&](QWidget* modal) {
            opened = qobject_cast<tapirel::Calculatrice*>(modal);
            if (!opened) {
                modal->close();
                return;
            }
            ownerIsForm = opened->parentWidget() == &form && opened->isModal();
            // Should a click get through and open a second window, this
            // closes it from inside that window's own loop (and counts it).
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                QWidget* top = QApplication::activeModalWidget();
                if (top && top != opened) {
                    ++extraWindows;
                    top->close();
                }
            });
            guard.start(0);
            ClickWindowAt(form, form.Picture6());
            ClickWindowAt(form, form.Picture3());
            ClickWindowAt(form, form.Quitter());
            ClickWindowAt(form, form.menuBar(), form.menuBar()->actionGeometry(form.menuBar()->actions()[0]).center());
            QCoreApplication::processEvents();
            calculatorsWhileOpen = static_cast<int>(form.findChildren<tapirel::Calculatrice*>().size());
            stillShown = form.isVisible() && QApplication::activeModalWidget() == opened;
            popup = QApplication::activePopupWidget();
            opened->Number(7)->click();
            opened->Command1()->click();
        });
        ClickWindowAt(form, form.Picture6());
        QVERIFY(ownerIsForm);
        QCOMPARE(calculatorsWhileOpen, 1);
        QCOMPARE(extraWindows, 0);
        QVERIFY(stillShown);
        QCOMPARE(popup, nullptr);
        QVERIFY(!opened);  // unloaded when the click's handler returned
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QString readoutAtReopen;
        OnNextModal([&](QWidget* modal) {
            if (auto* calculator = qobject_cast<tapirel::Calculatrice*>(modal)) {
                readoutAtReopen = calculator->Readout()->text();
            }
            modal->close();
        });
        ClickWindowAt(form, form.Picture6());
        QCOMPARE(readoutAtReopen, QStringLiteral("0,"));
    }

    // Clicks on the label and the background open nothing.
    void clicksElsewhereDoNothing() {
        Form1 form(fakes_.services);
        form.show();
        ClickWindowAt(form, form.Label1());
        ClickWindowAt(form, form.client(), QPoint(450, 330));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(form.isVisible());
        QVERIFY(form.findChildren<tapirel::FormWindow*>().isEmpty());
    }

    // Each way of ending leaves the program's event loop at once, asking nothing.
    void endings_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Quitter button") << "button";
        QTest::newRow("Fichier > Quitter") << "menu";
        QTest::newRow("close box") << "close";
    }

    void endings() {
        QFETCH(QString, way);
        Form1 form(fakes_.services);
        form.show();
        QTimer::singleShot(0, &form, [&form, way] {
            if (way == QLatin1String("button")) {
                ClickWindowAt(form, form.Quitter());
            } else if (way == QLatin1String("menu")) {
                form.FileEnd()->trigger();
            } else {
                form.close();
            }
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!form.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);  // no question was asked
    }
};

TAPIREL_GUI_TEST_MAIN(Form1Test)
#include "Form1Test.moc"
