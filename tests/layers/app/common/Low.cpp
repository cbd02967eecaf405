// A base file with one include of each kind: a leaf (allowed), a higher layer's header by its
// bare name, and a header that no folder holds.
#include "common/Low.h"

#include "Core/Log/Log.h"
#include "Gone.h"
#include "High.h"
