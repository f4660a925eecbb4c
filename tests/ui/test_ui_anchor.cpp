// Placeholder until the ui units' tests move in.
#include <gtest/gtest.h>

#include "ui/unWindow.h"

TEST(UiLayer, BoundsCompareByValue) { EXPECT_EQ((TBounds{1, 2, 3, 4}), (TBounds{1, 2, 3, 4})); }
