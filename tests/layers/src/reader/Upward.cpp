#include "names/ControlEscapes.h"
#include "reader/Other.h"
#include "tool/Progress.h"
#include <string>
