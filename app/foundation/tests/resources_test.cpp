// Resources: lookup by type and name without regard to case, by number, registration at run
// time ahead of the built-in ones, and refused records.
#include "app/foundation/resources.h"

#include <gtest/gtest.h>

namespace {

// Registers one resource known by name and one known by number, then looks both up by type. A
// lookup returns the address of the registered record itself, not a copy, so a record must outlive
// its registration; these are constants at namespace scope.
const unsigned char kData[] = {1, 2, 3};
const ProgramResource kNamed = {"cvt", "TESTTABLE", -1, kData, sizeof kData};
const ProgramResource kNumbered = {"chset", nullptr, 4242, kData, 2};

TEST(Resources, FindByNameAndNumber) {
  ASSERT_EQ(register_resource(&kNamed), 0);
  ASSERT_EQ(register_resource(&kNumbered), 0);
  EXPECT_EQ(find_resource("CVT", "testtable"), &kNamed);
  EXPECT_EQ(find_resource("cvt", "TestTable"), &kNamed);
  EXPECT_EQ(find_resource("chset", "TESTTABLE"), nullptr);
  EXPECT_EQ(find_resource_id("CHSET", 4242), &kNumbered);
  EXPECT_EQ(find_resource_id("chset", 4243), nullptr);
  EXPECT_EQ(find_resource_id("cvt", 4242), nullptr);
  EXPECT_EQ(find_resource(nullptr, "x"), nullptr);
  EXPECT_EQ(find_resource("cvt", nullptr), nullptr);
  EXPECT_EQ(find_resource_id("chset", -1), nullptr);

  // Each record breaks one rule: no type, neither name nor number, or a size of 4 with null data.
  // Being refused, these locals leave no dangling address in the registry.
  const ProgramResource bad_type = {nullptr, "x", -1, kData, 1};
  const ProgramResource no_name = {"cvt", nullptr, -1, kData, 1};
  const ProgramResource no_data = {"cvt", "x", -1, nullptr, 4};
  EXPECT_EQ(register_resource(&bad_type), -1);
  EXPECT_EQ(register_resource(&no_name), -1);
  EXPECT_EQ(register_resource(&no_data), -1);
  EXPECT_EQ(register_resource(nullptr), -1);
}

}  // namespace
