#include "about/frmAbout.h"

namespace tapirel {

frmAbout::frmAbout(PlatformServices&, QWidget* parent) : FormWindow(QStringLiteral("À propos de Tapirel XP"), 6000, 3000, QColor(255, 255, 255), false, parent) {}

}  // namespace tapirel
