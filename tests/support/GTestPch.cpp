// Carries the precompiled GoogleTest headers that every test program of the tree reuses.
#include <gtest/gtest.h>
