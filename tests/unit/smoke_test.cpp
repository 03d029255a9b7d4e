/*
 * Checks that category letters map to positions counted from 1.
 */
#include <gtest/gtest.h>

#include "engine/test_flow.h"

namespace keldra {
namespace {

TEST(CategoryPosition, FollowsTheDeclaredOrder) {
  EXPECT_EQ(CategoryPosition('G'), 1);
  EXPECT_EQ(CategoryPosition('W'), 20);
  // Case is not folded: 'G' gives 1, but 'g' gives 0, no position.
  EXPECT_EQ(CategoryPosition('g'), 0);
  EXPECT_EQ(CategoryPosition(26), 0);
}

}  // namespace
}  // namespace keldra
