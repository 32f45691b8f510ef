#pragma once
// The calculator window: a readout, a keypad whose clicks go to the
// calculator engine, and under it the euro-franc converter. The window holds
// no logic of its own: it forwards each click and shows the engine's readout.
#include <array>

#include "app/core/PlatformServices.h"
#include "app/toolkit/FormWindow.h"
#include "calculator/CalculatorEngine.h"
#include "calculator/CalculatorKeys.h"
#include "calculator/Converter.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tapirel {

class ReadoutLabel;

class Calculatrice : public FormWindow {
    Q_OBJECT
public:
    // The engine belongs to the caller and outlives every opening of the
    // window; building the window is its load step, so the engine's Load runs here.
    explicit Calculatrice(CalculatorEngine& engine, PlatformServices& platform, QWidget* parent = nullptr);
    ~Calculatrice() override;

    // The messages this window shows, titled "Calculatrice".
    static QString NotificationText(CalculatorEngine::Notification notification);
    static QString ConversionFailureText(ConversionDirection direction, ConversionFailure failure);

    ReadoutLabel* Readout() const { return readout_; }
    QPushButton* Number(int index) const { return number_.at(static_cast<std::size_t>(index)); }
    QPushButton* Operator(int index) const { return operator_.at(static_cast<std::size_t>(index)); }
    QPushButton* Cancel() const { return cancel_; }
    QPushButton* CancelEntry() const { return cancelEntry_; }
    QPushButton* Decimal() const { return decimal_; }
    QPushButton* Percent() const { return percent_; }
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QLineEdit* montantff() const { return montantff_; }
    QLineEdit* montanteuro() const { return montanteuro_; }
    QPushButton* BoutonFFenEuro() const { return boutonFFenEuro_; }
    QPushButton* BoutonEuroEnFF() const { return boutonEuroEnFF_; }
    QPushButton* Command1() const { return command1_; }
    QAction* a_prpos() const { return aPropos_; }
    // The button a key of the keyboard presses.
    QPushButton* KeyButton(CalculatorKey key) const;

    // The readout's number to the clipboard, in French form; nothing when
    // the readout shows none. The clipboard's text typed as keys, in order,
    // or nothing at all when it holds anything that is no key.
    void CopyReadout();
    void PasteAsKeys();

protected:
    // Typed keys act as clicks on their buttons, once the focused control
    // has let them by: a converter box keeps the keys it types with.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One click handler per control array: the index says which button, the
    // engine gets that button's caption.
    void NumberClick(int index);
    void OperatorClick(int index);
    void ShowReadout();
    void OnEngineNotification(CalculatorEngine::Notification notification);
    void ConvertAmount(ConversionDirection direction, QLineEdit* source, QLineEdit* target);

    CalculatorEngine& engine_;
    PlatformServices& platform_;
    ReadoutLabel* readout_;
    std::array<QPushButton*, 10> number_{};
    std::array<QPushButton*, 5> operator_{};
    QPushButton* cancel_;
    QPushButton* cancelEntry_;
    QPushButton* decimal_;
    QPushButton* percent_;
    QLabel* label1_;
    QLabel* label2_;
    QLineEdit* montantff_;
    QLineEdit* montanteuro_;
    QPushButton* boutonFFenEuro_;
    QPushButton* boutonEuroEnFF_;
    QPushButton* command1_;
    QAction* aPropos_;
};

}  // namespace tapirel
