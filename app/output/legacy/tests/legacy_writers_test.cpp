// Tests of the legacy document and line writers over formatted pages written as ASCII.
#include <gtest/gtest.h>
