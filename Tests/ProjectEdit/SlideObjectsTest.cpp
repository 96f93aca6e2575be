// New slide objects.
#include <gtest/gtest.h>
