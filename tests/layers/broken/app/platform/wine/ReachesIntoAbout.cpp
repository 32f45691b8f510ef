// A backend that reaches into a subsystem for its registry keys.
#include "about/SystemInformation.h"
