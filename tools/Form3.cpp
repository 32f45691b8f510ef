#include "tools/Form3.h"

namespace tapirel {

Form3::Form3(PlatformServices&, QWidget* parent) : FormWindow(QStringLiteral("Utilitaire de Windows XP"), 6000, 3000, QColor(255, 255, 255), false, parent) {}

}  // namespace tapirel
