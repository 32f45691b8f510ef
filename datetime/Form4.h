#pragma once
// The date and time window: shows the current date and time on request and
// sets the system date from a typed one.
#include "app/core/PlatformServices.h"
#include "app/toolkit/FormWindow.h"

class QAction;
class QLabel;
class QPushButton;

namespace tapirel {

class Form4 : public FormWindow {
    Q_OBJECT
public:
    explicit Form4(PlatformServices& platform, QWidget* parent = nullptr);

    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QPushButton* Command3() const { return command3_; }
    QPushButton* Command4() const { return command4_; }
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QLabel* Label3() const { return label3_; }
    QAction* AboutItem() const { return aPrposDe_; }

private:
    void ShowDate();
    void ShowTime();
    void ChangeDate();
    void DateChanged(const DateChangeAnswer& answer);

    PlatformServices& platform_;
    QPushButton* command1_;
    QPushButton* command2_;
    QPushButton* command3_;
    QPushButton* command4_;
    QLabel* label1_;
    QLabel* label2_;
    QLabel* label3_;
    QAction* aPrposDe_;
    bool changing_ = false;
};

// What the window says when the system keeps its date, for each reason.
QString DateRefusalMessage(DateChangeRefusal reason);

}  // namespace tapirel
