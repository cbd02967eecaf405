#include "Core/Backend/BackendAPIProvider.h"
