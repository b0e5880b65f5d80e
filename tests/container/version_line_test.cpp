/*
 * Pins down when creating a container writes the version line to the trace: for the first one
 * alive on a thread, and again once all have died. The last test checks the whole trace of one
 * creation, two missing-version errors followed by the version line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/ContainerScene.h"

namespace kestwick::test {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

TEST(VersionLine, WrittenByTheFirstLiveContainerOfAThread) {
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto first = s.NewContainer();
        EXPECT_THAT(s.Lines(trace::kVersionLine), SizeIs(1));
        {
            auto second = s.NewContainer();
            EXPECT_THAT(s.Lines(trace::kVersionLine), SizeIs(1)) << "a container is alive already";
        }
        // The second container died with its block, so this reset leaves none alive and the third
        // counts as a first again.
        first.reset();
        auto third = s.NewContainer();
        EXPECT_THAT(s.Lines(trace::kVersionLine), SizeIs(2)) << "all containers had died";
    });
}

TEST(VersionLine, EveryThreadWritesItsOwn) {
    InFreshScene<ContainerScene>([](ContainerScene& outer) {
        auto container = outer.NewContainer();
        // The outer container stays alive meanwhile, so a live count shared between the scenes
        // would suppress the inner line.
        InFreshScene<ContainerScene>([](ContainerScene& inner) {
            auto other = inner.NewContainer();
            EXPECT_THAT(inner.Lines(trace::kVersionLine), SizeIs(1));
        });
        EXPECT_THAT(outer.Lines(trace::kVersionLine), SizeIs(1));
    });
}

TEST(VersionLine, WithoutTheBaseLibraryBothVersionsAreReportedMissing) {
    // Inside the test program no libTessel.so lies beside the component.
    InFreshScene<ContainerScene>([](ContainerScene& s) {
        auto rpc = s.NewContainer();
        const auto& entries = s.host.Trace().Entries();
        // An ASSERT, since indexing a shorter list below would read past its end.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].module, 7505);
        EXPECT_EQ(entries[0].code, 1);
        EXPECT_THAT(entries[0].text, StartsWith("modVersion.GetExternVersion: "));
        EXPECT_EQ(entries[1].code, 2);
        EXPECT_THAT(entries[1].text, StartsWith("modVersion.GetInternVersion: "));
        EXPECT_EQ(entries[2].module, 9999);
        EXPECT_THAT(entries[2].text, StartsWith("Dorvel  [] (container_tests) [Start: "));
        EXPECT_THAT(entries[2].text, HasSubstr("Dorvel. Alle Rechte vorbehalten."));
    });
}

}  // namespace
}  // namespace kestwick::test
