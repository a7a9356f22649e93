#include "pellix/value.h"

#include <gtest/gtest.h>

using pellix::Value;

TEST(Value, NumberReadsNumbersAndNumericText) {
  struct Case {
    Value v;
    std::optional<double> want;
  } cases[] = {
      {12, 12},      {12.5, 12.5},         {"12.5", 12.5},        {" 7 ", 7}, {"+3", 3},
      {"12abc", {}}, {"nan", {}},          {"inf", {}},           {"", {}},   {nullptr, {}},
      {true, {}},    {Value::array(), {}}, {Value::object(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pellix::as_number(c.v), c.want) << c.v.dump();
}

TEST(Value, IntegerTakesOnlyWholeNumberType) {
  EXPECT_EQ(pellix::as_integer(Value(2)), 2);
  EXPECT_EQ(pellix::as_integer(Value(2.0)), std::nullopt);
  EXPECT_EQ(pellix::as_integer(Value("2")), std::nullopt);
  EXPECT_EQ(pellix::as_integer(Value(UINT64_MAX)), std::nullopt);
}

TEST(Value, DumpNeverThrowsOnInvalidUtf8) {
  Value v = {{"text", std::string("a\xff\xfe"
                                  "b")}};
  EXPECT_NO_THROW(pellix::dump(v));
}
