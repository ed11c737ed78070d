#include "sfx/sfx.h"
#include "tool/Progress.h"
