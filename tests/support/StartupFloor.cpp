// The floor for the program's start-up time: a bare Qt window of the main
// window's shape (its client size, a menu bar with two menus, three
// pictures read from the same embedded resources, one button), with none
// of the program's own work (French texts, font substitutes, the windows'
// layout code). Started side by side with tapirel-xp, it tells how much of
// the time to the first window is the program's (scripts/bench windows).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fenetre nue"));
    window.menuBar()->addMenu(QStringLiteral("Fichier"))->addAction(QStringLiteral("Quitter"));
    window.menuBar()->addMenu(QStringLiteral("Aide"))->addAction(QStringLiteral("A Propos de"));
    auto* client = new QWidget(&window);
    // Form1's client area: 7875 x 5565 twips at 15 twips a pixel.
    client->setFixedSize(525, 371);
    window.setCentralWidget(client);
    int top = 32;
    for (const char* picture : {":/images/calculator.png", ":/images/looped-square.png", ":/images/computer.png"}) {
        auto* label = new QLabel(client);
        label->setPixmap(QPixmap(QString::fromLatin1(picture)));
        label->setGeometry(0, top, 49, 49);
        top += 72;
    }
    auto* quit = new QPushButton(QStringLiteral("Quitter"), client);
    quit->setGeometry(168, 232, 113, 41);
    QObject::connect(quit, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();
    return QApplication::exec();
}
