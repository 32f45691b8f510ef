#include <QApplication>

#include "about/SystemInformation.h"
#include "app/Form1.h"
#include "app/core/ApplicationIdentity.h"
#include "app/core/Diagnostics.h"
#include "app/core/PlatformServices.h"
#include "app/core/Version.h"
#include "app/platform/NativePlatform.h"
#include "app/toolkit/DiagnosticLog.h"
#include "app/toolkit/Pictures.h"
#include "app/toolkit/WindowServices.h"

int main(int argc, char* argv[]) {
    // The elevated copy that only sets the date on Windows: no window.
    if (const auto status = tapirel::RunWindowFreeCommand(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(tapirel::ApplicationTitle()));
    QApplication::setApplicationVersion(QStringLiteral(TAPIREL_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral(TAPIREL_APPLICATION_ID));
    QApplication::setWindowIcon(tapirel::ProgramIcon());
    tapirel::InstallFrenchLanguage(app);
    tapirel::InstallFontSubstitutes();
    tapirel::InstallDiagnosticLog();

    auto programs = tapirel::CreateNativeProgramStarter();
    // "Infos système..." opens its two keys one after the other.
    auto registry = tapirel::CreateNativeRegistry({tapirel::kSysInfoKeys.begin(), tapirel::kSysInfoKeys.end()});
    auto files = tapirel::CreateNativeFileProbe();
    auto clock = tapirel::CreateNativeSystemClock();
    auto registryPrograms = tapirel::CreateNativeRegistryProgramStarter();
    tapirel::PlatformServices platform{*programs, *registry, *files, *clock, *registryPrograms};

    tapirel::Form1 mainWindow(platform);
    mainWindow.show();
    const int status = QApplication::exec();
    // A started program that ends from now on is told to no one: the
    // logging behind the sink is taken down with the application. This waits
    // for a collecting thread that is telling one right now.
    tapirel::SetDiagnosticSink(nullptr);
    return status;
}
