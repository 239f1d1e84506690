#include <gtest/gtest.h>

#include "params/params.h"

TEST(ParamSpec, Placeholder) { EXPECT_EQ(paramMix().decimals, 2); }
