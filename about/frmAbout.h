#pragma once
// The About window: the About picture, the program's title and version, a
// one-line description, "OK" and the System Information button. Built
// afresh at each opening; the constructor plays the load handler.
#include "app/core/PlatformServices.h"
#include "app/toolkit/FormWindow.h"

class QLabel;
class QPushButton;

namespace tapirel {

class PictureBox;

class frmAbout : public FormWindow {
    Q_OBJECT
public:
    explicit frmAbout(PlatformServices& platform, QWidget* parent = nullptr);

    PictureBox* Picture1() const { return picture1_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QLabel* lblDescription() const { return lblDescription_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdSysInfo() const { return cmdSysInfo_; }
    QWidget* Line1() const { return line1_; }

private:
    void Form_Load();
    void cmdSysInfo_Click();
    void PressReturn();

    PlatformServices& platform_;
    PictureBox* picture1_;
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QLabel* lblDescription_;
    QPushButton* cmdOK_;
    QPushButton* cmdSysInfo_;
    QWidget* line1_;
};

}  // namespace tapirel
