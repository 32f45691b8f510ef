#pragma once
// Placeholder until this window is built.
#include "app/FormWindow.h"
#include "app/PlatformServices.h"

namespace tapirel {

class frmAbout : public FormWindow {
    Q_OBJECT
public:
    explicit frmAbout(PlatformServices& platform, QWidget* parent = nullptr);
};

}  // namespace tapirel
