/*
 * Builds the calculator window and routes every input to the engine through a button click. The
 * constructor places each control in twips, connects each keypad button to one engine call
 * followed by ShowReadout, and runs the engine's Load last. Keyboard keys and pasted text become
 * clicks on the same buttons through ClickShowingPressed, so each path ends in the same handlers.
 * Engine notifications reach a message box through the handler set in the constructor and cleared
 * in the destructor. The converter boxes are read by Convert, and only the opposite box is
 * written.
 */
#include "calculator/Calculatrice.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <limits>

#include "about/AboutItem.h"
#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/WindowServices.h"
#include "calculator/AmountBox.h"
#include "calculator/ReadoutLabel.h"

namespace tapirel {

namespace {

const QString kTitle = QStringLiteral("Calculatrice");

// Places of the keypad, in twips: four rows and five columns.
constexpr int kRowTop[] = {720, 1320, 1920, 2520};
constexpr int kColumnLeft[] = {2040, 2640, 3240, 3960, 4560};
constexpr int kKey = 480;

// Column and row index kColumnLeft and kRowTop; width is in twips, kKey for every key but
// Number(0).
struct KeyPlace {
    int column;
    int row;
    int width;
};
// Number(0) to Number(9): the "0" key is two columns wide.
constexpr KeyPlace kNumberPlace[10] = {{0, 3, 1080}, {0, 2, kKey}, {1, 2, kKey}, {2, 2, kKey}, {0, 1, kKey},
                                       {1, 1, kKey}, {2, 1, kKey}, {0, 0, kKey}, {1, 0, kKey}, {2, 0, kKey}};
// Operator(0) to Operator(4) and their captions, which the engine reads.
constexpr KeyPlace kOperatorPlace[5] = {{4, 2, kKey}, {3, 1, kKey}, {3, 2, kKey}, {4, 1, kKey}, {3, 3, kKey}};
// KeyButton and the focus order assume this index order: "/" is Operator(0), "+" Operator(1), "X"
// Operator(2), "-" Operator(3), "=" Operator(4). Each caption reaches PressOperator unchanged, so
// changing a caption changes the operator the engine receives.
const char* const kOperatorCaption[5] = {"/", "+", "X", "-", "="};
// Accessible names, in the same index order as the captions.
const char* const kOperatorName[5] = {"Diviser", "Plus", "Multiplier", "Moins", "Égal"};

// Number(0), {0, 3, 1080}, gives TwipsRect(2040, 2520, 1080, 480): it ends at 3120, the right edge
// of column 1 (2640 + 480), so the key covers two columns.
QRect KeyRect(const KeyPlace& place) {
    return TwipsRect(kColumnLeft[place.column], kRowTop[place.row], place.width, kKey);
}

// An empty accessible name leaves the button's default in place, as for the Quitter key.
QPushButton* MakeKey(QWidget* parent, const QString& objectName, const QString& caption, const QRect& rect,
                     const QString& accessibleName = QString()) {
    QPushButton* button = MakeButton(parent, objectName, caption, rect);
    // No default button: Enter does not click a key the focus is not on.
    button->setAutoDefault(false);
    if (!accessibleName.isEmpty()) button->setAccessibleName(accessibleName);
    return button;
}

QLabel* MakeAmountLabel(QWidget* parent, const char* name, const QString& caption, int top) {
    return MakeFilledLabel(parent, name, caption, TwipsRect(0, top, 2415, 495), colours::kGreen, LabelText::AsTyped);
}

// The label must exist first: its text becomes the box's accessible name, and setBuddy ties the
// label to the box.
QLineEdit* MakeAmountBox(QWidget* parent, const char* name, const QString& prompt, int top, QLabel* label) {
    auto* box = new AmountBox(prompt, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(TwipsRect(2640, top, 3135, 495));
    // No length limit (a line edit otherwise stops at 32767 characters).
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setAccessibleName(label->text());
    box->setCursorPosition(0);
    label->setBuddy(box);
    return box;
}

// A key's caption as the engine expects it. Some desktops add "&" mnemonic
// markers to button texts on their own; they are not part of the caption.
std::string Caption(const QPushButton* button) {
    // A button showing "&7" gives "7".
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text.toStdString();
}

}  // namespace

Calculatrice::Calculatrice(CalculatorEngine& engine, PlatformServices& platform, QWidget* parent)
    : FormWindow(kTitle, 8175, 6285, colours::kYellow, true, parent), engine_(engine), platform_(platform) {
    setObjectName(QStringLiteral("Calculatrice"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/crest.png")));
    QFont windowFont(QStringLiteral("System"));
    windowFont.setPointSizeF(9.75);
    windowFont.setBold(true);
    setFont(windowFont);

    // The About item on the window's menu bar, kept for the a_prpos accessor.
    aPropos_ = AddAboutItem(menuBar(), "a_prpos", this, platform_);

    readout_ = new ReadoutLabel(client());
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setAccessibleName(QStringLiteral("Affichage"));
    readout_->setGeometry(TwipsRect(2040, 225, 3000, 375));
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    readout_->setLineWidth(1);
    readout_->setAutoFillBackground(true);
    QPalette readoutPalette = readout_->palette();
    readoutPalette.setColor(QPalette::Window, colours::kYellow);
    readoutPalette.setColor(QPalette::WindowText, colours::kBlack);
    readout_->setPalette(readoutPalette);
    QFont readoutFont(QStringLiteral("MS Sans Serif"));
    readoutFont.setPointSizeF(12);
    readoutFont.setBold(true);
    readout_->setDesignFont(readoutFont);

    // The index is captured by value, so each lambda keeps its own button; NumberClick then sends
    // that button's caption, not the index, to the engine.
    for (int i = 0; i < 10; ++i) {
        const QString digit = QString::number(i);
        number_[static_cast<std::size_t>(i)] =
            MakeKey(client(), QStringLiteral("Number(%1)").arg(i), digit, KeyRect(kNumberPlace[i]), digit);
        connect(number_[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] { NumberClick(i); });
    }
    for (int i = 0; i < 5; ++i) {
        operator_[static_cast<std::size_t>(i)] =
            MakeKey(client(), QStringLiteral("Operator(%1)").arg(i), QString::fromLatin1(kOperatorCaption[i]),
                    KeyRect(kOperatorPlace[i]), QString::fromUtf8(kOperatorName[i]));
        connect(operator_[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] { OperatorClick(i); });
    }
    cancel_ = MakeKey(client(), QStringLiteral("Cancel"), QStringLiteral("C"), KeyRect({3, 0, kKey}),
                      QStringLiteral("Effacer tout"));
    cancelEntry_ = MakeKey(client(), QStringLiteral("CancelEntry"), QStringLiteral("CE"), KeyRect({4, 0, kKey}),
                           QStringLiteral("Effacer l'entrée"));
    decimal_ = MakeKey(client(), QStringLiteral("Decimal"), QStringLiteral("."), KeyRect({2, 3, kKey}),
                       QStringLiteral("Virgule"));
    percent_ = MakeKey(client(), QStringLiteral("Percent"), QStringLiteral("%"), KeyRect({4, 3, kKey}),
                       QStringLiteral("Pour cent"));
    // The engine never refreshes the window itself: each key handler calls the engine, then
    // ShowReadout.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        engine_.PressCancel();
        ShowReadout();
    });
    connect(cancelEntry_, &QPushButton::clicked, this, [this] {
        engine_.PressCancelEntry();
        ShowReadout();
    });
    connect(decimal_, &QPushButton::clicked, this, [this] {
        engine_.PressDecimal();
        ShowReadout();
    });
    connect(percent_, &QPushButton::clicked, this, [this] {
        engine_.PressPercent();
        ShowReadout();
    });

    // Each label is built before its box, since MakeAmountBox reads the label's text.
    label1_ = MakeAmountLabel(client(), "Label1", QStringLiteral("Montant en Franc"), 3240);
    montantff_ = MakeAmountBox(client(), "montantff", QStringLiteral("Entrez ici votre somme en Franc"), 3240, label1_);
    label2_ = MakeAmountLabel(client(), "Label2", QStringLiteral("Montant en Euro"), 4080);
    montanteuro_ =
        MakeAmountBox(client(), "montanteuro", QStringLiteral("Entrez ici votre somme en Euro"), 4080, label2_);

    boutonFFenEuro_ = MakeKey(client(), QStringLiteral("BoutonFFenEuro"), QStringLiteral("FF-->Euro"),
                              TwipsRect(360, 5040, 1815, 735), QStringLiteral("Francs en euros"));
    boutonEuroEnFF_ = MakeKey(client(), QStringLiteral("BoutonEuroEnFF"), QStringLiteral("Euro-->FF"),
                              TwipsRect(6000, 5040, 1815, 735), QStringLiteral("Euros en francs"));
    command1_ =
        MakeKey(client(), QStringLiteral("Command1"), QStringLiteral("Quitter"), TwipsRect(3120, 5400, 1215, 495));
    // Each button reads one box and writes the other: Euro-->FF reads montanteuro and writes
    // montantff.
    connect(boutonEuroEnFF_, &QPushButton::clicked, this,
            [this] { ConvertAmount(ConversionDirection::EurosToFrancs, montanteuro_, montantff_); });
    connect(boutonFFenEuro_, &QPushButton::clicked, this,
            [this] { ConvertAmount(ConversionDirection::FrancsToEuros, montantff_, montanteuro_); });
    // The engine is held by reference and not reset here, so its fields are still there at the
    // next opening.
    connect(command1_, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
    // Enter in a converter box converts from that box, as its button does.
    connect(montantff_, &QLineEdit::returnPressed, this, [this] {
        // Goes through the button, as a click does, and only when TakesUserAction allows it.
        if (TakesUserAction(this)) ClickShowingPressed(boutonFFenEuro_);
    });
    connect(montanteuro_, &QLineEdit::returnPressed, this, [this] {
        if (TakesUserAction(this)) ClickShowingPressed(boutonEuroEnFF_);
    });

    // The readout's own menu: its number out, a calculation in.
    readout_->setContextMenuPolicy(Qt::CustomContextMenu);
    // This check comes before the menu opens; CopyReadout and PasteAsKeys check again, since exec
    // runs its own event loop until the menu closes.
    connect(readout_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!TakesUserAction(this)) return;
        QMenu menu(readout_);
        menu.addAction(QStringLiteral("Copier"), this, &Calculatrice::CopyReadout);
        menu.addAction(QStringLiteral("Coller"), this, &Calculatrice::PasteAsKeys);
        menu.exec(readout_->mapToGlobal(at));
    });

    // The focus order: the digits from 0 to 9, C, CE, +, -, X, /, =, %, the
    // decimal key, then the converter (the labels take no focus).
    SetFocusOrder({number_[0],   number_[1],   number_[2],   number_[3],      number_[4],      number_[5],
                   number_[6],   number_[7],   number_[8],   number_[9],      cancel_,         cancelEntry_,
                   operator_[1], operator_[3], operator_[2], operator_[0],    operator_[4],    percent_,
                   decimal_,     montantff_,   montanteuro_, boutonFFenEuro_, boutonEuroEnFF_, command1_});

    placeClientAt(2580, 2745);

    // The load step: the engine keeps its fields from earlier openings.
    engine_.SetNotificationHandler([this](CalculatorEngine::Notification n) { OnEngineNotification(n); });
    // The handler is set before Load and the readout shown after it, so the window opens on the
    // readout that Load leaves.
    engine_.Load();
    ShowReadout();
}

Calculatrice::~Calculatrice() {
    // The engine outlives this window; it must not call back into it.
    engine_.SetNotificationHandler(nullptr);
}

// The empty text after the switch is reached only for a value that names no notification.
QString Calculatrice::NotificationText(CalculatorEngine::Notification notification) {
    switch (notification) {
        case CalculatorEngine::Notification::DivisionByZero:
            return QStringLiteral("Division par zéro.");
        case CalculatorEngine::Notification::Overflow:
            return QStringLiteral("Dépassement de capacité\u00A0: le nombre est trop grand.");
    }
    return {};
}

// The message names the currency of the box that was read: EurosToFrancs reads the euro box.
QString Calculatrice::ConversionFailureText(ConversionDirection direction, ConversionFailure failure) {
    const bool euros = direction == ConversionDirection::EurosToFrancs;
    switch (failure) {
        case ConversionFailure::NotANumber:
            return euros ? QStringLiteral(
                               "Le montant en euros n'est pas un nombre.\n"
                               "Tapez un montant en chiffres, par exemple 12,5.")
                         : QStringLiteral(
                               "Le montant en francs n'est pas un nombre.\n"
                               "Tapez un montant en chiffres, par exemple 12,5.");
        case ConversionFailure::OutOfRange:
            return euros ? QStringLiteral("Le montant en euros est trop grand pour être converti.")
                         : QStringLiteral("Le montant en francs est trop grand pour être converti.");
    }
    return {};
}

// Number(index) is looked up at each click, so the engine gets the button's current caption.
void Calculatrice::NumberClick(int index) {
    engine_.PressNumber(Caption(Number(index)));
    ShowReadout();
}

void Calculatrice::OperatorClick(int index) {
    engine_.PressOperator(Caption(Operator(index)));
    ShowReadout();
}

// The cases follow kOperatorCaption's order: Plus goes to Operator(1), whose caption is "+". Every
// key that is not a digit has its own case, so only Digit0 to Digit9 reach the default, where the
// offset from Digit0 is the index: Digit4 gives Number(4).
QPushButton* Calculatrice::KeyButton(CalculatorKey key) const {
    switch (key) {
        case CalculatorKey::Decimal:
            return decimal_;
        case CalculatorKey::Plus:
            return operator_[1];
        case CalculatorKey::Minus:
            return operator_[3];
        case CalculatorKey::Times:
            return operator_[2];
        case CalculatorKey::Divide:
            return operator_[0];
        case CalculatorKey::Equals:
            return operator_[4];
        case CalculatorKey::Percent:
            return percent_;
        case CalculatorKey::Cancel:
            return cancel_;
        case CalculatorKey::CancelEntry:
            return cancelEntry_;
        default:
            return number_.at(
                static_cast<std::size_t>(static_cast<int>(key) - static_cast<int>(CalculatorKey::Digit0)));
    }
}

void Calculatrice::keyPressEvent(QKeyEvent* event) {
    // What reaches the window here, a converter box has not taken: it keeps
    // every key while it has the focus (Enter converts, through its signal).
    const bool inABox = focusWidget() == montantff_ || focusWidget() == montanteuro_;
    if (inABox || !TakesUserAction(this)) {
        FormWindow::keyPressEvent(event);
        return;
    }
    // The copy and paste shortcuts act on the clipboard and end here, before the key mapping.
    if (event->matches(QKeySequence::Copy)) {
        CopyReadout();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteAsKeys();
        return;
    }
    std::optional<CalculatorKey> key;
    switch (event->key()) {
        // Enter on the keypad and Return on the main row both press "=".
        case Qt::Key_Enter:
        case Qt::Key_Return:
            key = CalculatorKey::Equals;
            break;
        case Qt::Key_Escape:
            key = CalculatorKey::Cancel;
            break;
        case Qt::Key_Delete:
            key = CalculatorKey::CancelEntry;
            break;
        default:
            // A key with Ctrl or Alt is a shortcut, not a character typed.
            if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0 &&
                event->text().size() == 1) {
                key = KeyOfCharacter(event->text().front().unicode());
            }
            break;
    }
    // Keys that press nothing, such as Tab, go to the base class, so focus still moves.
    if (!key) {
        FormWindow::keyPressEvent(event);
        return;
    }
    // The key acts through its button's click, so the keyboard reaches the engine through the same
    // handler as the mouse.
    ClickShowingPressed(KeyButton(*key));
}

void Calculatrice::CopyReadout() {
    if (!TakesUserAction(this)) return;
    // When the readout shows no number, the clipboard is left as it was.
    if (const auto number = ReadoutForClipboard(engine_.ReadoutText())) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(*number));
    }
}

void Calculatrice::PasteAsKeys() {
    if (!TakesUserAction(this)) return;
    // The whole text is decoded before any click, so any character that is no key refuses the
    // paste with nothing typed. "5X3=" gives Digit5, Times, Digit3 and Equals: four clicks.
    const auto keys = KeysOfPastedText(QGuiApplication::clipboard()->text().toStdString());
    if (!keys) return;
    // The QPointer goes null when the window is destroyed, so it is tested before
    // TakesUserAction(this), which would otherwise touch a deleted window.
    const QPointer<Calculatrice> window(this);
    for (const CalculatorKey key : *keys) {
        // A key may open a message box ("Division par zéro.") and wait in it;
        // the rest types once it is closed, unless the window went meanwhile.
        if (!window || !TakesUserAction(this)) return;
        ClickShowingPressed(KeyButton(key));
    }
}

// The only place the readout is written; it copies the engine's text as it stands.
void Calculatrice::ShowReadout() { readout_->setFullText(QString::fromStdString(engine_.ReadoutText())); }

void Calculatrice::OnEngineNotification(CalculatorEngine::Notification notification) {
    // The readout is refreshed only after the key's operation returns, so
    // behind the box it still shows the operand.
    ShowMessage(NotificationText(notification), MessageStyle::Exclamation, kTitle);
}

// EurosToFrancs with "1": 1 × 655957 × 10^-3 gives 655,957 cents, rounded to 656, so the target
// box gets "6,56".
void Calculatrice::ConvertAmount(ConversionDirection direction, QLineEdit* source, QLineEdit* target) {
    const ConversionResult result = Convert(direction, source->text().toStdString());
    if (!result.converted) {
        // Both boxes keep their texts, so the user can correct the amount typed.
        ShowMessage(ConversionFailureText(direction, result.failure), MessageStyle::Exclamation, kTitle);
        return;
    }
    // Only the target box changes; the source keeps the amount as typed.
    target->setText(QString::fromStdString(result.text));
}

}  // namespace tapirel
