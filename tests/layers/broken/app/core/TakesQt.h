#pragma once
// A window-free piece that takes a Qt type.
#include <QString>
