#pragma once
// Placeholder until this window is built.
#include "app/FormWindow.h"
#include "app/PlatformServices.h"
#include "calculator/CalculatorEngine.h"
namespace tapirel {

class Calculatrice : public FormWindow {
    Q_OBJECT
public:
    explicit Calculatrice(CalculatorEngine& engine, PlatformServices& platform, QWidget* parent = nullptr);
};

}  // namespace tapirel
