#include "driver/Extractor.h"
#include "platform/sim/SimDos.h"
