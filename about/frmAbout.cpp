#include "about/frmAbout.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include "about/SystemInformation.h"
#include "app/core/ApplicationIdentity.h"
#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/PictureBox.h"
#include "app/toolkit/StartFailureText.h"
#include "app/toolkit/StartWatch.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

// Labels are opaque on a light ground of their own, not the window's red:
// the classic desktop's label grey, which holds their black text under a
// dark theme as under a light one.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    return MakeFilledLabel(parent, name, text, place, colours::kClassicGrey);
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
    : FormWindow(QString(), 9840, 4440, colours::kRed, true, parent), platform_(platform) {
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed dialog frame: title bar and close box only. As a dialog over
    // its owner it stays out of the taskbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowIcon(NoIcon());

    // The picture is read when the window is built, that is at each opening,
    // and drawn unscaled: the box shows only its top-left corner.
    picture1_ = MakePictureBox(client(), "Picture1", QStringLiteral("Emblème de Tapirel XP"),
                               TwipsRect(240, 0, 4215, 2775), QStringLiteral(":/images/about.jpg"));

    lblTitle_ = MakeLabel(client(), "lblTitle", QStringLiteral("Titre de l'application : Tapirel XP"),
                          TwipsRect(4680, 240, 3885, 480));
    lblVersion_ = MakeLabel(client(), "lblVersion", QStringLiteral("Version 1.1"), TwipsRect(4680, 780, 3885, 225));
    lblDescription_ = MakeLabel(client(), "lblDescription",
                                QStringLiteral("Description de l'application : Tapirel fait des truc de WINXP"),
                                TwipsRect(4680, 1125, 3885, 1170));

    cmdOK_ = MakeButton(client(), QStringLiteral("cmdOK"), QStringLiteral("OK"), TwipsRect(8400, 2520, 1260, 345));
    cmdOK_->setDefault(true);
    cmdOK_->setAutoDefault(true);

    // "&" makes Alt+I press the button.
    cmdSysInfo_ = MakeButton(client(), QStringLiteral("cmdSysInfo"), QStringLiteral("&Infos système..."),
                             TwipsRect(8400, 3075, 1245, 345));
    cmdSysInfo_->setAutoDefault(true);

    // A one-pixel grey line from (1560, 3000) to (7124, 3000).
    line1_ = new QWidget(client());
    line1_->setObjectName(QStringLiteral("Line1"));
    line1_->setGeometry(TwipsToPixels(1560), TwipsToPixels(3000), TwipsToPixels(7124) - TwipsToPixels(1560), 1);
    line1_->setAutoFillBackground(true);
    QPalette linePalette = line1_->palette();
    linePalette.setColor(QPalette::Window, colours::kLineGrey);
    line1_->setPalette(linePalette);

    SetFocusOrder({cmdOK_, cmdSysInfo_, picture1_});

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

    Form_Load();
}

void frmAbout::Form_Load() {
    const QString title = QString::fromStdString(ApplicationTitle());
    const VersionNumbers version = ApplicationVersion();
    setWindowTitle(QStringLiteral("À propos de ") + title);
    lblVersion_->setText(
        QStringLiteral("Version %1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));
    lblTitle_->setText(title);
}

void frmAbout::cmdSysInfo_Click() {
    const auto show = [](const std::string& text) { ShowMessage(QString::fromStdString(text), MessageStyle::Plain); };
    WatchStart(this, StartSysInfo(platform_.registry, platform_.files, platform_.registryPrograms, show),
               [show](const StartFailure& failure) {
                   show(SysInfoFailedEarlyMessage(StartFailureText(failure).toStdString()));
               });
}

void frmAbout::PressReturn() {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
        button->click();
    } else {
        cmdOK_->click();
    }
}

}  // namespace tapirel
