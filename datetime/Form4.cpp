#include "datetime/Form4.h"

namespace tapirel {

Form4::Form4(PlatformServices&, QWidget* parent) : FormWindow(QStringLiteral("Date et Heure"), 6000, 3000, QColor(255, 255, 255), false, parent) {}

}  // namespace tapirel
