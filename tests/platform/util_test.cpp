#include "pellix/util.h"

#include <gtest/gtest.h>

TEST(Util, Crc32StandardVector) { EXPECT_EQ(pellix::util::crc32("123456789"), 0xCBF43926u); }
