#include "archive/StubInfo.h"
#include "decode/BitReader.h"
