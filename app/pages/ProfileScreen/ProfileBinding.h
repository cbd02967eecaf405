#pragma once

#include "pages/ProfileScreen/ProfileController.h"
#include "pages/ProfileScreen/ProfileProvider.h"
#include "toolkit/Binding.h"

using ProfileBinding = ScreenBinding<ProfileController, ProfileProvider>;
