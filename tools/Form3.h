#pragma once
// The tools window: seven buttons, each starting one Windows program from
// its fixed path, and "Quitter".
#include "app/core/PlatformServices.h"
#include "app/toolkit/FormWindow.h"

class QAction;
class QLabel;
class QPushButton;

namespace tapirel {

class Form3 : public FormWindow {
    Q_OBJECT
public:
    explicit Form3(PlatformServices& platform, QWidget* parent = nullptr);

    QLabel* Label1() const { return label1_; }
    // Command1 to Command8, by their number.
    QPushButton* Command(int number) const;
    QAction* pros() const { return pros_; }

private:
    void StartTool(const QString& caption, const std::string& path);

    PlatformServices& platform_;
    QLabel* label1_;
    QPushButton* commands_[8] = {};
    QAction* pros_;
};

}  // namespace tapirel
