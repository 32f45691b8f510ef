// The main window: its layout, the calculator it opens modally, and the
// three ways of ending the program.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include "app/Form1.h"
#include "app/PictureBox.h"
#include "calculator/Calculatrice.h"
#include "calculator/ReadoutLabel.h"
#include "tests/support/Fakes.h"
#include "tests/support/GuiTest.h"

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
            QCOMPARE(box->pixmap().size(), picture);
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

        // Menus: "Fichier" > "Quitter" and "Aide" > "A Propos de".
        const QList<QAction*> menus = form.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("Fichier"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Aide"));
        QCOMPARE(menus[0]->menu()->actions(), QList<QAction*>({form.FileEnd()}));
        QCOMPARE(menus[1]->menu()->actions(), QList<QAction*>({form.HelpAbout()}));
        QCOMPARE(form.FileEnd()->text(), QStringLiteral("Quitter"));
        QCOMPARE(form.HelpAbout()->text(), QStringLiteral("A Propos de"));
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
