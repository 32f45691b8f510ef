#include "about/frmAbout.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include "about/SystemInformation.h"
#include "app/ApplicationIdentity.h"
#include "app/PictureBox.h"
#include "app/StartWatch.h"
#include "app/WindowServices.h"

namespace tapirel {

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kLineGrey(128, 128, 128);

// Labels are opaque with the toolkit's own label ground, not the window's
// red, and wrap at word boundaries.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place, const QColor* textColour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    palette.setColor(QPalette::WindowText,
                     textColour ? *textColour : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(palette);
    return label;
}

// The title bar shows no icon. An empty icon would let the window system
// fall back to the program's icon, so the window gets a clear one.
QIcon NoIcon() {
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    return QIcon(clear);
}

}  // namespace

frmAbout::frmAbout(PlatformServices& platform, QWidget* parent)
    : FormWindow(QString(), 9840, 4440, kRed, true, parent), platform_(platform) {
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed dialog frame: title bar and close box only. As a dialog over
    // its owner it stays out of the taskbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(NoIcon());

    // The picture is read when the window is built, that is at each opening,
    // and drawn unscaled: the box shows only its top-left corner.
    picture1_ = new PictureBox(client());
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setAccessibleName(QStringLiteral("Emblème de Tapirel XP"));
    picture1_->setGeometry(TwipsRect(240, 0, 4215, 2775));
    picture1_->setPicture(QPixmap(QStringLiteral(":/images/about.jpg")));
    picture1_->setFocusPolicy(Qt::StrongFocus);

    lblTitle_ = MakeLabel(client(), "lblTitle", QStringLiteral("Titre de l'application : Tapirel XP"),
                          TwipsRect(4680, 240, 3885, 480), &kBlack);
    lblVersion_ = MakeLabel(client(), "lblVersion", QStringLiteral("Version 1.1"), TwipsRect(4680, 780, 3885, 225),
                            nullptr);
    lblDescription_ = MakeLabel(client(), "lblDescription",
                                QStringLiteral("Description de l'application : Tapirel fait des truc de WINXP"),
                                TwipsRect(4680, 1125, 3885, 1170), &kBlack);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), client());
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(TwipsRect(8400, 2520, 1260, 345));
    cmdOK_->setDefault(true);
    cmdOK_->setAutoDefault(true);

    // "&" makes Alt+I press the button.
    cmdSysInfo_ = new QPushButton(QStringLiteral("&Infos système..."), client());
    cmdSysInfo_->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo_->setGeometry(TwipsRect(8400, 3075, 1245, 345));
    cmdSysInfo_->setAutoDefault(true);

    // A one-pixel grey line from (1560, 3000) to (7124, 3000).
    line1_ = new QWidget(client());
    line1_->setObjectName(QStringLiteral("Line1"));
    line1_->setGeometry(TwipsToPixels(1560), TwipsToPixels(3000), TwipsToPixels(7124) - TwipsToPixels(1560), 1);
    line1_->setAutoFillBackground(true);
    QPalette linePalette = line1_->palette();
    linePalette.setColor(QPalette::Window, kLineGrey);
    line1_->setPalette(linePalette);

    setTabOrder(cmdOK_, cmdSysInfo_);
    setTabOrder(cmdSysInfo_, picture1_);

    // Esc presses OK; Enter presses the focused button, or OK when the focus
    // is elsewhere (on the picture), as in a dialog box.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdOK_, &QPushButton::click);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, &frmAbout::PressReturn);
    }

    connect(cmdOK_, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    connect(cmdSysInfo_, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    // Its own fixed place on the screen, not centred on its owner.
    placeClientAt(2340, 1935);
    cmdOK_->setFocus();

    Form_Load();
}

void frmAbout::Form_Load() {
    const QString title = QString::fromStdString(ApplicationTitle());
    const VersionNumbers version = ApplicationVersion();
    setWindowTitle(QStringLiteral("À propos de ") + title);
    lblVersion_->setText(QStringLiteral("Version %1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));
    lblTitle_->setText(title);
}

void frmAbout::cmdSysInfo_Click() {
    const auto show = [](const std::string& text) { ShowMessage(QString::fromStdString(text), MessageStyle::Plain); };
    WatchStart(this, StartSysInfo(platform_.registry, platform_.files, platform_.programs, show),
               [show](const std::string& reason) { show(SysInfoFailedEarlyMessage(reason)); });
}

void frmAbout::PressReturn() {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
        button->click();
    } else {
        cmdOK_->click();
    }
}

}  // namespace tapirel
