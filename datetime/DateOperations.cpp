/*
 * Writes calendar dates with French day and month names after a letter pattern, and asks the user
 * for one line of text in a modal box. FormatDate walks the pattern one run of equal letters at a
 * time, so the length of each run picks the form of its field. AskText builds a QInputDialog, runs
 * it, and gives its text only when the box is accepted.
 */
#include "datetime/DateOperations.h"

#include <QDate>
#include <QInputDialog>
#include <QLocale>

#include "app/core/ApplicationIdentity.h"

namespace tapirel {

QString FormatDate(const CalendarDate& date, const QString& pattern) {
    const QLocale french(QLocale::French);
    // This QDate serves only for the day of the week; every number written comes straight from
    // `date`.
    const QDate day(date.year, date.month, date.day);
    QString text;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i);
        // The run counts the letter and its repeats, so "mmmm" gives a run of 4 and the whole
        // field is written in one pass before i moves past it.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == letter) ++run;
        if (letter == QLatin1Char('d')) {
            if (run >= 4) {
                text += french.dayName(day.dayOfWeek(), QLocale::LongFormat).toLower();
            } else if (run == 3) {
                text += french.dayName(day.dayOfWeek(), QLocale::ShortFormat).toLower();
            } else {
                // The run sets the width: "dd" writes 5 as "05", and "d" writes it as "5".
                text += QString::number(date.day).rightJustified(static_cast<int>(run), QLatin1Char('0'));
            }
        } else if (letter == QLatin1Char('m')) {
            if (run >= 4) {
                text += french.monthName(date.month, QLocale::LongFormat).toLower();
            } else if (run == 3) {
                text += french.monthName(date.month, QLocale::ShortFormat).toLower();
            } else {
                text += QString::number(date.month).rightJustified(static_cast<int>(run), QLatin1Char('0'));
            }
        } else if (letter == QLatin1Char('y')) {
            // Three or more y write four digits, so "yyy" acts like "yyyy"; a single y acts like
            // "yy", and 2004 % 100 gives "04".
            if (run >= 3) {
                text += QString::number(date.year).rightJustified(4, QLatin1Char('0'));
            } else {
                text += QString::number(date.year % 100).rightJustified(2, QLatin1Char('0'));
            }
        } else {
            // Letters are matched case-sensitively, so an upper-case D, M or Y is copied like any
            // other character, its whole run at once.
            text += QString(run, letter);
        }
        i += run;
    }
    return text;
}

QString AskText(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultAnswer) {
    QInputDialog box(owner);
    box.setObjectName(QStringLiteral("AskText"));
    box.setWindowTitle(title.isEmpty() ? QString::fromStdString(ApplicationTitle()) : title);
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(prompt);
    box.setTextValue(defaultAnswer);
    // Set here rather than left to Qt's translations, which a machine may lack.
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annuler"));
    box.setWindowModality(Qt::ApplicationModal);
    // A rejected or closed box gives the null QString.
    if (box.exec() != QDialog::Accepted) return QString();
    return box.textValue();
}

}  // namespace tapirel
