#include "calculator/Calculatrice.h"

namespace tapirel {

Calculatrice::Calculatrice(CalculatorEngine&, PlatformServices&, QWidget* parent) : FormWindow(QStringLiteral("Calculatrice"), 6000, 3000, QColor(255, 255, 255), false, parent) {}

}  // namespace tapirel
