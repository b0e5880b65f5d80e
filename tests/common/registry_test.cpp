#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/InstanceCounters.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "sim/host/FreshThread.h"
#include "tests/support/ErrorNumber.h"
#include "tests/support/SimHostThread.h"

namespace kestwick {
namespace {

using test::ErrorNumberOf;
using test::RunWithSimHost;

// ViewId is complete only in placedata; these stand-in records are distinct
// non-owning pointers that the registry stores and hands back but never
// dereferences.
std::array<char, 8> recordSlots;

std::shared_ptr<ViewId> Record(std::size_t slot) {
    return std::shared_ptr<ViewId>(std::shared_ptr<void>(), reinterpret_cast<ViewId*>(&recordSlots.at(slot)));
}

// The records at positions 1..count.
std::vector<std::shared_ptr<ViewId>> Contents() {
    std::vector<std::shared_ptr<ViewId>> records;
    for (int16_t position = 1; position <= GetViewIdCount(); ++position) {
        records.push_back(GetViewIdObjektByIndex(position));
    }
    return records;
}

using Records = std::vector<std::shared_ptr<ViewId>>;

TEST(ViewRegistry, KeepsInsertionOrderAndShiftsAfterRemoval) {
    sim::RunOnFreshThread([] {
        EXPECT_EQ(GetViewIdCount(), 0);
        AddViewId(Record(0), "SEL|1");
        AddViewId(Record(1), "UnloadToFLR_2");
        AddViewId(Record(2), "SEL|3");
        EXPECT_EQ(Contents(), (Records{Record(0), Record(1), Record(2)}));

        RemoveViewIdByIndex(1);
        EXPECT_EQ(Contents(), (Records{Record(1), Record(2)}));
        RemoveViewIdByKey("sel|3");
        EXPECT_EQ(Contents(), (Records{Record(1)}));
        AddViewId(Record(0), "SEL|1");  // a removed key is free again
        EXPECT_EQ(Contents(), (Records{Record(1), Record(0)}));
    });
}

TEST(ViewRegistry, RefusesAKeyPresentInAnyLetterCase) {
    sim::RunOnFreshThread([] {
        AddViewId(Record(0), "UnloadToFLR_7");
        AddViewId(Record(1), "Ärger|1");
        const struct {
            const char* key;
            int32_t expected;
        } cases[] = {
            {"UnloadToFLR_7", err::kKeyAlreadyPresent},
            {"UNLOADTOFLR_7", err::kKeyAlreadyPresent},
            {"unloadtoflr_7", err::kKeyAlreadyPresent},
            {"ärger|1", err::kKeyAlreadyPresent},
            {"ÄRGER|1", err::kKeyAlreadyPresent},
            {"UnloadToFLR_70", 0},
            {"UnloadToFLR_7 ", 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            const int16_t before = GetViewIdCount();
            EXPECT_EQ(ErrorNumberOf([&] { AddViewId(Record(2), c.key); }), c.expected);
            EXPECT_EQ(GetViewIdCount(), before + (c.expected == 0 ? 1 : 0));
        }
        EXPECT_EQ(GetViewIdObjektByIndex(1), Record(0));
        EXPECT_EQ(GetViewIdObjektByIndex(2), Record(1));
    });
}

TEST(ViewRegistry, FoldsOnlyLetterPairs) {
    sim::RunOnFreshThread([] {
        // U+00D7 and U+00F7 lie 0x20 apart like letter pairs, but are signs.
        AddViewId(Record(0), "a×b");
        EXPECT_EQ(ErrorNumberOf([] { AddViewId(Record(1), "a÷b"); }), 0);
        AddViewId(Record(2), "[x]");
        EXPECT_EQ(ErrorNumberOf([] { AddViewId(Record(3), "{x}"); }), 0);
        EXPECT_EQ(ErrorNumberOf([] { AddViewId(Record(4), "ÞORN"); }), 0);
        EXPECT_EQ(ErrorNumberOf([] { AddViewId(Record(5), "þorn"); }), err::kKeyAlreadyPresent);
    });
}

TEST(ViewRegistry, RefusesAnEmptyRecord) {
    sim::RunOnFreshThread([] {
        EXPECT_EQ(ErrorNumberOf([] { AddViewId(nullptr, "SEL|1"); }), err::kMissingObject);
        EXPECT_EQ(GetViewIdCount(), 0);
    });
}

TEST(ViewRegistry, RemovalOfWhatIsNotThereFails) {
    sim::RunOnFreshThread([] {
        AddViewId(Record(0), "SEL|1");
        EXPECT_EQ(ErrorNumberOf([] { RemoveViewIdByKey("SEL|2"); }), err::kInvalidArgument);
        for (const int16_t position : std::array<int16_t, 3>{0, 2, -1}) {
            EXPECT_EQ(ErrorNumberOf([&] { RemoveViewIdByIndex(position); }), err::kInvalidPosition);
        }
        EXPECT_EQ(Contents(), (Records{Record(0)}));
    });
}

TEST(ViewRegistry, InvalidPositionYieldsNothingAndOneErrorEntry) {
    for (const int16_t position : std::array<int16_t, 3>{0, 3, -1}) {
        SCOPED_TRACE(position);
        const auto trace = RunWithSimHost([&] {
            AddViewId(Record(0), "a");
            AddViewId(Record(1), "b");
            EXPECT_EQ(GetViewIdObjektByIndex(position), nullptr);
        });
        const auto errors = trace->Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, trace::kModGlobal);
        EXPECT_EQ(errors[0].code, 10);
        EXPECT_EQ(errors[0].text, "modGlobal.GetViewIdObjektByIndex: Index außerhalb des gültigen Bereichs (9)");
    }
}

TEST(ViewRegistry, IsKeptPerThread) {
    sim::RunOnFreshThread([] {
        AddViewId(Record(0), "SEL|1");
        sim::RunOnFreshThread([] {
            EXPECT_EQ(GetViewIdCount(), 0);
            AddViewId(Record(1), "SEL|1");
        });
        EXPECT_EQ(Contents(), (Records{Record(0)}));
    });
}

TEST(ViewRegistry, CountAbove32767Overflows) {
    sim::RunOnFreshThread([] {
        for (int i = 0; i < 32767; ++i) AddViewId(Record(0), std::to_string(i));
        EXPECT_EQ(GetViewIdCount(), 32767);
        AddViewId(Record(0), "one more");
        EXPECT_EQ(ErrorNumberOf([] { GetViewIdCount(); }), err::kOverflow);
    });
}

// A record that counts itself like a ViewId and notes what it saw when it
// was destroyed.
struct Observed {
    std::atomic<int> destroyed{0};
    std::atomic<int> countAtDestruction{-99};
    std::atomic<int> counterAtDestruction{-99};
};

std::shared_ptr<ViewId> CountedRecord(Observed& observed, bool readRegistry) {
    CountCreated(Counted::ViewId);
    return std::shared_ptr<ViewId>(reinterpret_cast<ViewId*>(&recordSlots[0]), [&observed, readRegistry](ViewId*) {
        CountDestroyed(Counted::ViewId);
        if (readRegistry) observed.countAtDestruction = GetViewIdCount();
        observed.counterAtDestruction = InstanceCounter(Counted::ViewId);
        ++observed.destroyed;
    });
}

TEST(ViewRegistry, ReleasesARemovedRecordOnlyWhenTheRegistryIsConsistent) {
    Observed byKey;
    Observed byIndex;
    sim::RunOnFreshThread([&] {
        AddViewId(CountedRecord(byKey, true), "k");
        AddViewId(CountedRecord(byIndex, true), "i");
        AddViewId(Record(1), "other");
        RemoveViewIdByKey("K");
        EXPECT_EQ(byKey.destroyed, 1);
        EXPECT_EQ(byKey.countAtDestruction, 2);
        RemoveViewIdByIndex(1);
        EXPECT_EQ(byIndex.destroyed, 1);
        EXPECT_EQ(byIndex.countAtDestruction, 1);
        EXPECT_EQ(byIndex.counterAtDestruction, 0);
    });
}

TEST(ViewRegistry, ReleasesItsRecordsWhenTheThreadEnds) {
    Observed observed;
    sim::RunOnFreshThread([&] {
        AddViewId(CountedRecord(observed, false), "UnloadToFLR_1");
        EXPECT_EQ(InstanceCounter(Counted::ViewId), 1);
    });
    EXPECT_EQ(observed.destroyed, 1);
    EXPECT_EQ(observed.counterAtDestruction, 0);
}

}  // namespace
}  // namespace kestwick
