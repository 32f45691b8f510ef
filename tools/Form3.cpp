#include "tools/Form3.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include "about/AboutItem.h"
#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/StartFailureText.h"
#include "app/toolkit/StartWatch.h"
#include "app/toolkit/WindowServices.h"

namespace tapirel {

namespace {

struct ToolButton {
    int number;           // CommandN
    const char* caption;  // UTF-8
    const char* path;     // started as it stands, never looked up
    int left;
    int top;
    int width;
};

// Rows in focus order. "Calculatrice" is the Windows calculator program,
// not this program's calculator window.
constexpr ToolButton kToolButtons[] = {
    {1, "Console WinXP", R"(C:\WINDOWS\system32\mmc.exe)", 480, 3240, 1575},
    {3, "Msconfig", R"(C:\WINDOWS\PCHEALTH\HELPCTR\Binaries\msconfig.exe)", 480, 2520, 1575},
    {4, "Regedit", R"(C:\WINDOWS\regedit.exe)", 480, 1800, 1575},
    {5, "Vérificateur de pilote", R"(C:\WINDOWS\system32\verifier.exe)", 480, 1080, 1575},
    {2, "DirectX 8", R"(C:\WINDOWS\system32\dxdiag.exe)", 480, 3960, 1575},
    {6, "Gestionnaire de Tâche", R"(C:\WINDOWS\system32\taskmgr.exe)", 480, 4680, 1575},
    {7, "Calculatrice", R"(C:\WINDOWS\system32\calc.exe)", 2400, 3000, 1575},
};

constexpr int kButtonHeight = 495;

}  // namespace

Form3::Form3(PlatformServices& platform, QWidget* parent)
    : FormWindow(QStringLiteral("Utilitaire de Windows XP"), 7890, 6510, colours::kRed, false, parent),
      platform_(platform) {
    setObjectName(QStringLiteral("Form3"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tools.png")));

    pros_ = AddAboutItem(menuBar(), "pros", this, platform_);

    // The caption's spelling is the window's own and is kept as it is.
    label1_ = MakeFilledLabel(client(), "Label1", QStringLiteral("Programes de Windows XP"),
                              TwipsRect(2280, 360, 5295, 735), colours::kRed);

    QList<QWidget*> focusOrder;
    for (const ToolButton& tool : kToolButtons) {
        const QString caption = QString::fromUtf8(tool.caption);
        auto* button = MakeButton(client(), QStringLiteral("Command%1").arg(tool.number), caption,
                                  TwipsRect(tool.left, tool.top, tool.width, kButtonHeight));
        button->setAutoDefault(true);  // Enter on the focused button presses it
        const std::string path = tool.path;
        connect(button, &QPushButton::clicked, this, [this, caption, path] { StartTool(caption, path); });
        commands_[tool.number - 1] = button;
        focusOrder << button;
    }

    auto* quit = MakeButton(client(), QStringLiteral("Command8"), QStringLiteral("Quitter"),
                            TwipsRect(3120, 5640, 1215, kButtonHeight));
    quit->setAutoDefault(true);
    commands_[7] = quit;
    connect(quit, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    SetFocusOrder(focusOrder << quit);
}

QPushButton* Form3::Command(int number) const { return number >= 1 && number <= 8 ? commands_[number - 1] : nullptr; }

void Form3::StartTool(const QString& caption, const std::string& path) {
    // Whether the program already runs is not asked: each click starts it.
    // A start that fails, at once or in the program's first seconds, is
    // told, naming the button's program; the window stays as it was.
    const auto tell = [caption](const StartFailure& failure) {
        QString text = StartFailureText(failure);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
        ShowMessage(QStringLiteral("Impossible de démarrer «\u00A0%1\u00A0»\u00A0: %2.").arg(caption, text),
                    MessageStyle::Exclamation);
    };
    try {
        WatchStart(this, platform_.programs.StartProgram(path), tell);
    } catch (const ProgramStartError& error) {
        tell(error.failure());
    }
}

}  // namespace tapirel
