#include "datetime/Form4.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include "about/AboutItem.h"
#include "app/toolkit/AccessibleControls.h"
#include "app/toolkit/CaptionButton.h"
#include "app/toolkit/FormControls.h"
#include "app/toolkit/WindowServices.h"
#include "datetime/DateOperations.h"
#include "datetime/DateRules.h"

namespace tapirel {

namespace {

// 35 blanks, "Modifier" and a trailing blank: the blanks push the word to the
// right within the label, over the "Date" button.
const QString kModifierCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("Modifier ");

// Plain text on one line keeps the leading blanks of a caption as they are.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place, const QColor& ground) {
    return MakeFilledLabel(parent, name, caption, place, ground, LabelText::AsTyped);
}

QFont ButtonFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(14.25);
    return font;
}

QFont ReadoutFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(12);
    font.setBold(true);
    return font;
}

}  // namespace

Form4::Form4(PlatformServices& platform, QWidget* parent)
    : FormWindow(QStringLiteral("Date et Heure"), 6105, 4020, colours::kRed, false, parent), platform_(platform) {
    setObjectName(QStringLiteral("Form4"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/datetime.png")));

    aPrposDe_ = AddAboutItem(menuBar(), "a_prpos_de", this, platform_);

    command1_ =
        MakeButton(client(), QStringLiteral("Command1"), QStringLiteral("Date ?"), TwipsRect(360, 360, 1575, 495));
    command1_->setFont(ButtonFont());
    label1_ = MakeLabel(client(), "Label1", QString(), TwipsRect(2160, 360, 1815, 495), colours::kWhite);
    label1_->setFont(ReadoutFont());
    label1_->setAccessibleName(QStringLiteral("Date du jour"));

    command2_ =
        MakeButton(client(), QStringLiteral("Command2"), QStringLiteral("Heure ?"), TwipsRect(360, 1320, 1575, 495));
    command2_->setFont(ButtonFont());
    label2_ = MakeLabel(client(), "Label2", QString(), TwipsRect(2160, 1320, 1815, 495), colours::kWhite);
    label2_->setFont(ReadoutFont());
    label2_->setAccessibleName(QStringLiteral("Heure actuelle"));

    label3_ = MakeLabel(client(), "Label3", kModifierCaption, TwipsRect(720, 2160, 3615, 375), colours::kRed);
    label3_->setAccessibleName(QStringLiteral("Modifier"));

    command3_ =
        MakeButton(client(), QStringLiteral("Command3"), QStringLiteral("Date"), TwipsRect(2040, 2760, 1215, 495));
    command3_->setAccessibleName(QStringLiteral("Modifier la date"));
    command4_ =
        MakeButton(client(), QStringLiteral("Command4"), QStringLiteral("Quitter"), TwipsRect(2040, 3360, 1215, 495));

    SetFocusOrder({command1_, command2_, command3_, command4_});

    connect(command1_, &QPushButton::clicked, this, &Form4::ShowDate);
    connect(command2_, &QPushButton::clicked, this, &Form4::ShowTime);
    connect(command3_, &QPushButton::clicked, this, &Form4::ChangeDate);
    connect(command4_, &QPushButton::clicked, this, [this] { UnloadWindow(this); });
}

void Form4::ShowDate() { ShowText(label1_, QString::fromStdString(CurrentDateText(platform_.clock))); }

void Form4::ShowTime() { ShowText(label2_, QString::fromStdString(CurrentTimeText(platform_.clock))); }

void Form4::ChangeDate() {
    // One change at a time: the window is busy until the system answers,
    // and the input box blocks it before that; this holds whatever else
    // reaches the handler.
    if (changing_) return;
    changing_ = true;
    const QString answer = AskText(this, QStringLiteral("Entrez une nouvelle date sous le format JJ/MM/AAAA."),
                                   QString(), QString::number(0));
    // The length is the first test; a text of the right length that is no
    // real date (31/02/2004, ab/cd/efgh) gets the same answer, and in
    // either case the clock is not touched.
    const auto date = DateFromAnswer(answer.toStdString());
    if (!date) {
        changing_ = false;
        ShowMessage(QStringLiteral("Vous n'avez pas entré une date valide."), MessageStyle::Plain);
        return;
    }
    // The system may take minutes (its authorisation prompt waits for the
    // user); meanwhile the window repaints but takes nothing from the user.
    setBusy(true);
    platform_.clock.SetDate(*date, winId(), [window = QPointer<Form4>(this)](const DateChangeAnswer& result) {
        // The program may have ended meanwhile, taking the window with it.
        if (window) window->DateChanged(result);
    });
}

void Form4::DateChanged(const DateChangeAnswer& answer) {
    setBusy(false);
    changing_ = false;
    if (answer.refusal) {
        // A refusal is no success: it says why the date stayed, with the
        // exclamation icon that sets it apart from the plain success box.
        ShowMessage(DateRefusalMessage(*answer.refusal), MessageStyle::Exclamation);
        return;
    }
    // The date the clock shows now, which need not be the one typed: the
    // change is applied only once the user has authorised it, maybe after
    // midnight.
    const QString newDate = QStringLiteral("La nouvelle date est ") +
                            FormatDate(platform_.clock.Now().date, QStringLiteral("dddd d mmmm yyyy"));
    if (answer.result == DateChangeResult::TimeOfDayUnsure) {
        ShowMessage(newDate + QStringLiteral(". L'heure a pu être décalée par le passage à l'heure d'été ou "
                                             "d'hiver\u00A0: vérifiez-la avec le bouton «\u00A0Heure ?\u00A0»."),
                    MessageStyle::Exclamation);
        return;
    }
    ShowMessage(newDate, MessageStyle::Plain);
}

QString DateRefusalMessage(DateChangeRefusal reason) {
    switch (reason) {
        case DateChangeRefusal::NotAuthorised:
            return QStringLiteral(
                "La date n'a pas été changée\u00A0: l'autorisation de modifier l'horloge du système "
                "n'a pas été accordée.");
        case DateChangeRefusal::AutomaticTimeSync:
            return QStringLiteral(
                "La date n'a pas été changée\u00A0: le système règle son horloge automatiquement par "
                "le réseau. Désactivez ce réglage automatique pour changer la date à la main.");
        case DateChangeRefusal::NoService:
            return QStringLiteral(
                "La date n'a pas été changée\u00A0: le service d'heure du système est absent et ce "
                "programme n'a pas le droit de modifier l'horloge.");
        case DateChangeRefusal::OutOfRange:
            return QStringLiteral("La date n'a pas été changée\u00A0: l'horloge du système n'accepte pas cette date.");
        case DateChangeRefusal::NoAnswer:
            return QStringLiteral(
                "Le service d'heure du système n'a pas répondu\u00A0: la date n'a peut-être pas été "
                "changée. Vérifiez-la avec le bouton «\u00A0Date ?\u00A0».");
        case DateChangeRefusal::Failed:
            break;
    }
    return QStringLiteral("La date n'a pas été changée\u00A0: le système a refusé la modification.");
}

}  // namespace tapirel
