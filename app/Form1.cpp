#include "app/Form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>

#include "about/frmAbout.h"
#include "app/PictureBox.h"
#include "app/WindowServices.h"
#include "calculator/Calculatrice.h"
#include "calculator/CalculatorEngine.h"
#include "datetime/Form4.h"
#include "tools/Form3.h"

namespace tapirel {

namespace {
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kPictureGround(212, 208, 200);

PictureBox* MakePicture(QWidget* parent, const char* name, const QString& accessibleName, const QString& resource,
                        const QColor& ground, int top) {
    auto* box = new PictureBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessibleName);
    box->setGeometry(TwipsRect(0, top, 735, 735));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ground);
    box->setPalette(palette);
    box->setPicture(QPixmap(resource));
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}
}  // namespace

Form1::Form1(PlatformServices& platform, QWidget* parent)
    : FormWindow(QStringLiteral("Tapirel XP"), 7875, 5565, kGreen, false, parent), platform_(platform) {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/padlock.png")));

    QMenu* file = menuBar()->addMenu(QStringLiteral("Fichier"));
    file->setObjectName(QStringLiteral("file"));
    end_ = file->addAction(QStringLiteral("Quitter"));
    end_->setObjectName(QStringLiteral("end"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Aide"));
    help->setObjectName(QStringLiteral("help"));
    aproposde_ = help->addAction(QStringLiteral("A Propos de"));
    aproposde_->setObjectName(QStringLiteral("aproposde"));

    // The yellow ground of the calculator picture shows only where the
    // 48-pixel picture leaves the 49-pixel box uncovered.
    picture6_ = MakePicture(client(), "Picture6", QStringLiteral("Calculatrice"),
                            QStringLiteral(":/images/calculator.png"), kYellow, 480);
    picture3_ = MakePicture(client(), "Picture3", QStringLiteral("Date et Heure"),
                            QStringLiteral(":/images/looped-square.png"), kPictureGround, 1560);
    picture1_ = MakePicture(client(), "Picture1", QStringLiteral("Utilitaire de Windows XP"),
                            QStringLiteral(":/images/computer.png"), kPictureGround, 2640);

    label1_ = new QLabel(QStringLiteral("Programme fait par ZEPHIRAUD"), client());
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(TwipsRect(2400, 1560, 3255, 975));
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1_->setWordWrap(true);
    label1_->setAutoFillBackground(true);
    QPalette labelPalette = label1_->palette();
    labelPalette.setColor(QPalette::Window, kGreen);
    label1_->setPalette(labelPalette);

    quitter_ = new QPushButton(QStringLiteral("Quitter"), client());
    quitter_->setObjectName(QStringLiteral("Quitter"));
    quitter_->setGeometry(TwipsRect(2520, 3480, 1695, 615));
    QFont quitterFont(QStringLiteral("Tempus Sans ITC"));
    quitterFont.setPointSizeF(9.75);
    quitterFont.setBold(true);
    quitterFont.setItalic(true);
    quitter_->setFont(quitterFont);

    setTabOrder(picture6_, picture3_);
    setTabOrder(picture3_, picture1_);
    setTabOrder(picture1_, quitter_);
    picture6_->setFocus();

    connect(picture6_, &PictureBox::clicked, this, &Form1::OpenCalculator);
    connect(picture3_, &PictureBox::clicked, this, &Form1::OpenDateTime);
    connect(picture1_, &PictureBox::clicked, this, &Form1::OpenTools);
    connect(quitter_, &QPushButton::clicked, this, [] { EndProgram(); });
    connect(end_, &QAction::triggered, this, [] { EndProgram(); });
    connect(aproposde_, &QAction::triggered, this, &Form1::OpenAbout);
}

Form1::~Form1() = default;

void Form1::OpenCalculator() {
    if (!calculatorEngine_) calculatorEngine_ = std::make_unique<CalculatorEngine>();
    OpenModal(new Calculatrice(*calculatorEngine_, platform_), this);
}

void Form1::OpenDateTime() { OpenModal(new Form4(platform_), this); }

void Form1::OpenTools() { OpenModal(new Form3(platform_), this); }

void Form1::OpenAbout() { OpenModal(new frmAbout(platform_), this); }

}  // namespace tapirel
