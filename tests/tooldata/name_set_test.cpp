#include "tooldata/NameSet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestwick {
namespace {

TEST(NameSet, TellsNewNamesFromSeenOnes) {
    NameSet set;
    EXPECT_TRUE(set.Insert("TC_DP1"));
    EXPECT_TRUE(set.Insert("TC_DP10"));
    EXPECT_FALSE(set.Insert("TC_DP1"));
    EXPECT_TRUE(set.Insert(std::string_view()));
    EXPECT_FALSE(set.Insert(std::string_view()));
    EXPECT_FALSE(set.Insert("")) << "an empty name is one name, whatever its address";
    EXPECT_EQ(set.Size(), 3u);
}

// Enough names to grow the table several times, each still found after
// the growth; then a small set in the grown table, as a small group after
// a large one.
TEST(NameSet, KeepsEveryNameThroughGrowthAndClear) {
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("TC_MOP" + std::to_string(i));
    NameSet set;
    for (const std::string& name : names) ASSERT_TRUE(set.Insert(name)) << name;
    for (const std::string& name : names) ASSERT_FALSE(set.Insert(name)) << name;
    EXPECT_EQ(set.Size(), names.size());

    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_TRUE(set.Insert(names[4999]));
    EXPECT_TRUE(set.Insert(names[0]));
    EXPECT_FALSE(set.Insert(names[4999]));
    EXPECT_TRUE(set.Insert(names[1])) << "a cleared name is new again";

    // Growth after a clear carries only the names since then.
    set.Clear();
    std::vector<std::string> later;
    for (int i = 0; i < 20000; ++i) later.push_back("TC_TPC" + std::to_string(i));
    for (const std::string& name : later) ASSERT_TRUE(set.Insert(name)) << name;
    EXPECT_EQ(set.Size(), later.size());
    for (const std::string& name : names) ASSERT_TRUE(set.Insert(name)) << name;
}

}  // namespace
}  // namespace kestwick
