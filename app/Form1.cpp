#include "app/Form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "about/AboutItem.h"
#include "app/core/ApplicationIdentity.h"
#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/PictureBox.h"
#include "app/toolkit/Pictures.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/Calculatrice.h"
#include "datetime/Form4.h"
#include "tools/Form3.h"

namespace tapirel {

namespace {

// The three pictures at the left edge, 735 twips square.
PictureBox* MakePicture(QWidget* parent, const char* name, const QString& accessibleName, const QString& resource,
                        const QColor& ground, int top) {
    auto* box = MakePictureBox(parent, name, accessibleName, TwipsRect(0, top, 735, 735), resource);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ground);
    box->setPalette(palette);
    return box;
}

}  // namespace

Form1::Form1(PlatformServices& platform, QWidget* parent)
    : FormWindow(QString::fromStdString(ApplicationTitle()), 7875, 5565, colours::kGreen, false, parent),
      platform_(platform) {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(ProgramIcon());

    // Alt with the underlined letter opens a menu, as on every desktop.
    QMenu* file = addMenu(QStringLiteral("&Fichier"), "file");
    end_ = file->addAction(QStringLiteral("Quitter"));
    end_->setObjectName(QStringLiteral("end"));
    QMenu* help = addMenu(QStringLiteral("&Aide"), "help");
    aproposde_ = AddAboutItem(help, "aproposde", this, platform_);

    // The yellow ground of the calculator picture shows only where the
    // 48-pixel picture leaves the 49-pixel box uncovered.
    picture6_ = MakePicture(client(), "Picture6", QStringLiteral("Calculatrice"),
                            QStringLiteral(":/images/calculator.png"), colours::kYellow, 480);
    picture3_ = MakePicture(client(), "Picture3", QStringLiteral("Date et Heure"),
                            QStringLiteral(":/images/looped-square.png"), colours::kClassicGrey, 1560);
    picture1_ = MakePicture(client(), "Picture1", QStringLiteral("Utilitaire de Windows XP"),
                            QStringLiteral(":/images/computer.png"), colours::kClassicGrey, 2640);

    label1_ = MakeFilledLabel(client(), "Label1", QStringLiteral("Programme fait par ZEPHIRAUD"),
                              TwipsRect(2400, 1560, 3255, 975), colours::kGreen);

    quitter_ =
        MakeButton(client(), QStringLiteral("Quitter"), QStringLiteral("Quitter"), TwipsRect(2520, 3480, 1695, 615));
    QFont quitterFont(QStringLiteral("Tempus Sans ITC"));
    quitterFont.setPointSizeF(9.75);
    quitterFont.setBold(true);
    quitterFont.setItalic(true);
    quitter_->setFont(quitterFont);

    SetFocusOrder({picture6_, picture3_, picture1_, quitter_});

    connect(picture6_, &PictureBox::clicked, this, &Form1::OpenCalculator);
    connect(picture3_, &PictureBox::clicked, this, &Form1::OpenDateTime);
    connect(picture1_, &PictureBox::clicked, this, &Form1::OpenTools);
    // The item can be triggered without a click (a screen reader's press on
    // it while a window is open over this one): it then ends nothing.
    connect(quitter_, &QPushButton::clicked, this, [this] { EndWhenTopmost(); });
    connect(end_, &QAction::triggered, this, [this] { EndWhenTopmost(); });
}

Form1::~Form1() {
    // A window still open over this one (the program ends without closing
    // it) goes before this window's fields: the calculator uses the engine
    // to the last.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) delete child;
    }
}

void Form1::EndWhenTopmost() {
    if (TakesUserAction(this)) EndProgram();
}

void Form1::OpenCalculator() {
    if (!calculatorEngine_) calculatorEngine_ = std::make_unique<CalculatorEngine>();
    OpenModal(new Calculatrice(*calculatorEngine_, platform_), this);
}

void Form1::OpenDateTime() { OpenModal(new Form4(platform_), this); }

void Form1::OpenTools() { OpenModal(new Form3(platform_), this); }

}  // namespace tapirel
