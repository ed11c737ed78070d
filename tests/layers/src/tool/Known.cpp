#include "mystery/Thing.h"
#include "writer/Stub.h"
