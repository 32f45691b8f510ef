#pragma once
// The date window's operations that need Qt: French date names and the
// modal input box.
#include <QString>

#include "app/core/SystemClock.h"

class QWidget;

namespace tapirel {

// Writes `date` after `pattern`, whose letter runs are replaced:
//   d, dd        day of the month, without / with a leading zero
//   ddd, dddd    short / full day name ("lun.", "lundi")
//   m, mm        month number, without / with a leading zero
//   mmm, mmmm    short / full month name ("janv.", "janvier")
//   yy, yyyy     two-digit / four-digit year
// Every other character is copied. Names are French, from Qt's locale data,
// in lower case: "dddd d mmmm yyyy" on 5 January 2004 gives "lundi 5 janvier 2004".
QString FormatDate(const CalendarDate& date, const QString& pattern);

// A modal box over `owner` with `prompt`, an answer field holding
// `defaultAnswer`, and the buttons "OK" and "Annuler". Gives the answer on
// OK, and the empty text on "Annuler" or the close box. An empty `title`
// shows the application title, as untitled message boxes do.
QString AskText(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultAnswer);

}  // namespace tapirel
