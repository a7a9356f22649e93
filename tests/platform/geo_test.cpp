/*
 * Checks the grid locator functions: which texts are accepted, where the centre of a square lies,
 * and how far apart two squares are. Distances are measured between centres, so they build on the
 * first two steps. A bad locator gives an empty optional, never a position or a distance of zero.
 */
#include "pellix/geo.h"

#include <gtest/gtest.h>

namespace geo = pellix::geo;

namespace {

TEST(Geo, ValidGridTakesFourSixOrEightCharacters) {
  for (const char* good : {"FN31", "fn31", "AA00", "RR99", "FN31pr", "FN31PR", "fn31Pr", "JO22ab12",
                           "RR99XX99", "aa00aa00"})
    EXPECT_TRUE(geo::valid_grid(good)) << good;
  // Each entry breaks one rule: an odd or excessive length, a first pair beyond R, a third pair
  // beyond X, letters and digits swapped, or a stray space, sign or non-ASCII byte.
  for (const char* bad :
       {"",         "F",        "FN3",   "FN31p", "FN31pr1", "FN31pr123",  "SN31",
        "FS31",     "F131",     "FNA1",  "FN3A",  "FN31yA",  "FN31Ay",     "FN3122",
        "FN31prAB", "FN31pr9x", " FN31", "FN31 ", "FN-31",   "\xc3\x89N31"})
    EXPECT_FALSE(geo::valid_grid(bad)) << bad;
}

TEST(Geo, CentreOfEachPrecision) {
  // J is 9, so the field starts at 9 * 20 - 180 = 0 degrees east; digit 5 adds 10 and half a
  // square adds 1, giving 11.
  auto c4 = geo::grid_center("JN58");
  ASSERT_TRUE(c4);
  EXPECT_DOUBLE_EQ(c4->lat, 48.5);
  EXPECT_DOUBLE_EQ(c4->lon, 11.0);

  // The third pair divides a square into 24 steps each way, 5 minutes of longitude by 2.5 of
  // latitude, and the centre adds half a step.
  auto c6 = geo::grid_center("IO91wm");
  ASSERT_TRUE(c6);
  EXPECT_NEAR(c6->lat, 51.5208333, 1e-6);
  EXPECT_NEAR(c6->lon, -0.125, 1e-6);

  auto c8 = geo::grid_center("JO22ab12");
  ASSERT_TRUE(c8);
  EXPECT_NEAR(c8->lat, 52.0520833, 1e-6);
  EXPECT_NEAR(c8->lon, 4.0125, 1e-6);

  EXPECT_FALSE(geo::grid_center("ZZ99"));
}

// Expected values: haversine on a sphere of 6371 km between the squares' centres, worked out
// separately; the city pairs also match their published great-circle distances.
TEST(Geo, DistanceBetweenLocators) {
  struct Case {
    const char* a;
    const char* b;
    double km;
    const char* what;
  } cases[] = {
      {"JN58", "FN31", 6311.420, "squares"},
      {"IO91wm", "FN20xr", 5571.138, "London to New York"},
      {"PM95vq", "QF56od", 7823.195, "Tokyo to Sydney"},
      {"IO91", "IO92", 111.195, "one degree of latitude"},
      {"JO22ab12", "JO22ab13", 0.463, "extended squares"},
      {"AR00", "BR90", 685.012, "over the date line"},
      {"AA00", "RR99", 19903.909, "corner to corner"},
      {"FN31pr", "FN31pr", 0, "the same square"},
      {"fn31PR", "FN31pr", 0, "letter case"},
  };
  for (const auto& c : cases) {
    auto d = geo::distance_km(c.a, c.b);
    ASSERT_TRUE(d) << c.what;
    EXPECT_NEAR(*d, c.km, 0.01) << c.what;
    // Swapping the ends must not change the result.
    EXPECT_NEAR(*geo::distance_km(c.b, c.a), *d, 1e-9);
  }
}

TEST(Geo, DistanceNeedsTwoValidLocators) {
  EXPECT_FALSE(geo::distance_km("FN31", ""));
  EXPECT_FALSE(geo::distance_km("FN31pr1", "FN31"));
  EXPECT_FALSE(geo::distance_km("??", "??"));
}

}  // namespace
