#include "KovTest.h"
