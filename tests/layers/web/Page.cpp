#include "SfxWeb.h"
#include "tool/Progress.h"
