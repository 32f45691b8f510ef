#pragma once
// A converter box: an ordinary line edit, except to assistive technology.
// A screen reader reads and edits its text as Qt lets it edit any line
// edit, but only while the calculator takes the user's actions: writing
// into a box of a calculator below the About window, as typing there, does
// nothing.
#include <QLineEdit>

namespace tapirel {

class AmountBox : public QLineEdit {
    Q_OBJECT
public:
    AmountBox(const QString& text, QWidget* parent);
};

}  // namespace tapirel
