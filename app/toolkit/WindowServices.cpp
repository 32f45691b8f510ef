#include "app/toolkit/WindowServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include "app/core/ApplicationIdentity.h"
#include "app/toolkit/FormWindow.h"

namespace tapirel {

void OpenModal(QWidget* window, QWidget* owner) {
    // Parented to the owner so the window system keeps it above the owner;
    // Qt::Window keeps it a window of its own rather than a child control.
    window->setParent(owner, window->windowFlags() | Qt::Window);
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> opened(window);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    // The program is ending (every event loop was told to leave) with the
    // window still open: it goes now, while what it uses (the owner's
    // fields, the calculator's engine) is still there, innermost window
    // first as the calls return.
    delete opened.data();
}

bool TakesUserAction(const QWidget* control) {
    const QWidget* window = control->window();
    // A closed window is out of reach too, though it may not be destroyed yet.
    if (!window->isVisible() || !window->isEnabled()) return false;
    if (const auto* form = qobject_cast<const FormWindow*>(window); form && form->isBusy()) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || modal == window;
}

void UnloadWindow(QWidget* window) { window->close(); }

void EndProgram() {
    // Leaving every event loop, the nested ones of open modal windows too,
    // ends the program; the windows are hidden at once rather than at teardown.
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
    QCoreApplication::exit(0);
}

void ShowMessage(const QString& text, MessageStyle style, const QString& title) {
    QMessageBox box(style == MessageStyle::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title.isEmpty() ? QString::fromStdString(ApplicationTitle()) : title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void InstallFrenchLanguage(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                         path)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void InstallFontSubstitutes() {
    // Liberation Sans has Arial's metrics; the bitmap "System" and
    // "MS Sans Serif" fonts were plain sans serifs of about the same width.
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("System"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    // A calligraphic face for the hand-lettered "Quitter" button.
    QFont::insertSubstitutions(
        QStringLiteral("Tempus Sans ITC"),
        {QStringLiteral("URW Chancery L"), QStringLiteral("Z003"), QStringLiteral("DejaVu Sans")});
}

}  // namespace tapirel
