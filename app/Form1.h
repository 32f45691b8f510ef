#pragma once
// The main window: three pictures open the other windows, "Quitter" ends the program.
#include <memory>

#include "app/core/PlatformServices.h"
#include "app/toolkit/FormWindow.h"

class QPushButton;
class QLabel;
class QAction;

namespace tapirel {

class CalculatorEngine;
class PictureBox;

class Form1 : public FormWindow {
    Q_OBJECT
public:
    explicit Form1(PlatformServices& platform, QWidget* parent = nullptr);
    ~Form1() override;

    PictureBox* Picture6() const { return picture6_; }
    PictureBox* Picture3() const { return picture3_; }
    PictureBox* Picture1() const { return picture1_; }
    QLabel* Label1() const { return label1_; }
    QPushButton* Quitter() const { return quitter_; }
    QAction* FileEnd() const { return end_; }
    QAction* HelpAbout() const { return aproposde_; }

private:
    void OpenCalculator();
    void OpenDateTime();
    void OpenTools();
    void EndWhenTopmost();

    PlatformServices& platform_;
    // The calculator's engine lives from the calculator's first opening to
    // the end of the program, so its fields outlive the window's closing.
    std::unique_ptr<CalculatorEngine> calculatorEngine_;
    PictureBox* picture6_;
    PictureBox* picture3_;
    PictureBox* picture1_;
    QLabel* label1_;
    QPushButton* quitter_;
    QAction* end_;
    QAction* aproposde_;
};

}  // namespace tapirel
