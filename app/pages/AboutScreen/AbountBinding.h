#pragma once

#include "pages/AboutScreen/AboutController.h"
#include "pages/AboutScreen/AboutProvider.h"
#include "toolkit/Binding.h"

using AboutBinding = ScreenBinding<AboutController, AboutProvider>;
