#pragma once
// Placeholder until this window is built.
#include "app/FormWindow.h"
#include "app/PlatformServices.h"

namespace tapirel {

class Form4 : public FormWindow {
    Q_OBJECT
public:
    explicit Form4(PlatformServices& platform, QWidget* parent = nullptr);
};

}  // namespace tapirel
