/*
 * Checks ViewIdRegistry, which holds records in insertion order, reads them by a position that
 * starts at 1, and finds them by a key in any letter case. Records go in through AddViewId and
 * leave by key, by position or by the record itself; Contents reads back what is left. Failures
 * are checked as the thrown error number, or as a trace entry where a read returns null. The last
 * tests use records with their own deleter to see the state at the moment of release.
 */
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

// An aliasing shared_ptr with an empty owner: not null, so the registry accepts it, but with
// nothing to delete. shared_ptr compares addresses, so two calls with the same slot are equal,
// which the expectations rely on. A slot above 7 throws.
std::shared_ptr<ViewId> Record(std::size_t slot) {
    return std::shared_ptr<ViewId>(std::shared_ptr<void>(), reinterpret_cast<ViewId*>(&recordSlots.at(slot)));
}

// The records at positions 1..count.
std::vector<std::shared_ptr<ViewId>> Contents(ViewIdRegistry& views) {
    std::vector<std::shared_ptr<ViewId>> records;
    for (int16_t position = 1; position <= views.GetViewIdCount(); ++position) {
        records.push_back(views.GetViewIdObjektByIndex(position));
    }
    return records;
}

using Records = std::vector<std::shared_ptr<ViewId>>;

TEST(ViewRegistry, KeepsInsertionOrderAndShiftsAfterRemoval) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        EXPECT_EQ(views.GetViewIdCount(), 0);
        views.AddViewId(Record(0), "SEL|1");
        views.AddViewId(Record(1), "UnloadToFLR_2");
        views.AddViewId(Record(2), "SEL|3");
        EXPECT_EQ(Contents(views), (Records{Record(0), Record(1), Record(2)}));

        views.RemoveViewIdByIndex(1);
        EXPECT_EQ(Contents(views), (Records{Record(1), Record(2)}));
        views.RemoveViewIdByKey("sel|3");
        EXPECT_EQ(Contents(views), (Records{Record(1)}));
        views.AddViewId(Record(0), "SEL|1");  // a removed key is free again
        EXPECT_EQ(Contents(views), (Records{Record(1), Record(0)}));

        // Removing by record reports a missing one by returning false, where removal by key or
        // position throws.
        EXPECT_FALSE(views.RemoveViewId(Record(2))) << "removed before";
        EXPECT_TRUE(views.RemoveViewId(Record(1)));
        EXPECT_EQ(Contents(views), (Records{Record(0)}));
        // Removal by record has to free the key too, though the caller never named it.
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(1), "UnloadToFLR_2"); }), 0) << "its key is free";
    });
}

TEST(ViewRegistry, RefusesAKeyPresentInAnyLetterCase) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        views.AddViewId(Record(0), "UnloadToFLR_7");
        views.AddViewId(Record(1), "Ärger|1");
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
        // An accepted key stays in the registry for the cases after it, so the count is taken anew
        // each time. The last two are accepted because neither a longer key nor a trailing blank
        // matches.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            const int16_t before = views.GetViewIdCount();
            EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(2), c.key); }), c.expected);
            EXPECT_EQ(views.GetViewIdCount(), before + (c.expected == 0 ? 1 : 0));
        }
        EXPECT_EQ(views.GetViewIdObjektByIndex(1), Record(0));
        EXPECT_EQ(views.GetViewIdObjektByIndex(2), Record(1));
    });
}

TEST(ViewRegistry, FoldsOnlyLetterPairs) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        // U+00D7 and U+00F7 lie 0x20 apart like letter pairs, but are signs.
        views.AddViewId(Record(0), "a×b");
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(1), "a÷b"); }), 0);
        views.AddViewId(Record(2), "[x]");
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(3), "{x}"); }), 0);
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(4), "ÞORN"); }), 0);
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(5), "þorn"); }), err::kKeyAlreadyPresent);
    });
}

// The ends of the letter ranges and the signs right beside them: "@" and
// "[" lie before and after the capitals, "`" and "{" before and after the
// small letters, each 0x20 from the other.
TEST(ViewRegistry, FoldsTheFirstAndLastLettersAndNoSignBesideThem) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"a", "A", true},  {"z", "Z", true},  {"SEL|A", "sel|a", true}, {"SEL|Z", "sel|z", true}, {"@", "`", false},
        {"[", "{", false}, {"@", "a", false}, {"@", "A", false},        {"[", "z", false},        {"[", "Z", false},
        {"`", "A", false}, {"`", "a", false}, {"{", "Z", false},        {"{", "z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        sim::RunOnFreshThread([&] {
            ViewIdRegistry views;
            views.AddViewId(Record(0), c.first);
            EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(1), c.second); }),
                      c.same ? err::kKeyAlreadyPresent : 0);
            // Found under the other spelling, or not at all.
            EXPECT_EQ(ErrorNumberOf([&] { views.RemoveViewIdByKey(c.second); }), 0);
            // For a pair that matches, the second add was refused and the removal takes the first
            // record, which leaves nothing. Otherwise the removal takes the second record and the
            // first stays.
            EXPECT_EQ(Contents(views), c.same ? Records{} : Records{Record(0)});
        });
    }
}

TEST(ViewRegistry, RefusesAnEmptyRecord) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(nullptr, "SEL|1"); }), err::kMissingObject);
        EXPECT_EQ(views.GetViewIdCount(), 0);
    });
}

TEST(ViewRegistry, RemovalOfWhatIsNotThereFails) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        views.AddViewId(Record(0), "SEL|1");
        EXPECT_EQ(ErrorNumberOf([&] { views.RemoveViewIdByKey("SEL|2"); }), err::kInvalidArgument);
        for (const int16_t position : std::array<int16_t, 3>{0, 2, -1}) {
            EXPECT_EQ(ErrorNumberOf([&] { views.RemoveViewIdByIndex(position); }), err::kInvalidPosition);
        }
        EXPECT_EQ(Contents(views), (Records{Record(0)}));
    });
}

TEST(ViewRegistry, InvalidPositionYieldsNothingAndOneErrorEntry) {
    for (const int16_t position : std::array<int16_t, 3>{0, 3, -1}) {
        SCOPED_TRACE(position);
        const auto trace = RunWithSimHost([&] {
            ViewIdRegistry views;
            views.AddViewId(Record(0), "a");
            views.AddViewId(Record(1), "b");
            // Unlike removal at a bad position, a read does not throw: it gives null and leaves
            // its error in the host's trace, which is why this test runs with a simulated host.
            EXPECT_EQ(views.GetViewIdObjektByIndex(position), nullptr);
        });
        const auto errors = trace->Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].module, trace::kModGlobal);
        EXPECT_EQ(errors[0].code, 10);
        EXPECT_EQ(errors[0].text, "modGlobal.GetViewIdObjektByIndex: Index außerhalb des gültigen Bereichs (9)");
    }
}

TEST(ViewRegistry, CountAbove32767Overflows) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        for (int i = 0; i < 32767; ++i) views.AddViewId(Record(0), std::to_string(i));
        EXPECT_EQ(views.GetViewIdCount(), 32767);
        // The add itself succeeds; it is the count of 32768 that no longer fits an int16_t. The
        // same record may stand under many keys.
        views.AddViewId(Record(0), "one more");
        EXPECT_EQ(ErrorNumberOf([&] { views.GetViewIdCount(); }), err::kOverflow);
    });
}

// Many removals leave many holes and removed keys behind: every key is
// still found or free as it should be, and positions keep the order.
TEST(ViewRegistry, StaysConsistentThroughManyRemovalsAndAdditions) {
    sim::RunOnFreshThread([] {
        ViewIdRegistry views;
        const auto key = [](int i) { return "Sel|" + std::to_string(i); };
        for (int i = 0; i < 2000; ++i) views.AddViewId(Record(static_cast<std::size_t>(i % 8)), key(i));
        for (int i = 1; i < 2000; i += 2) views.RemoveViewIdByKey("SEL|" + std::to_string(i));
        EXPECT_EQ(views.GetViewIdCount(), 1000);
        // With the odd keys gone, position p holds key 2 * (p - 1): position 2 has key 2, and
        // position 1000 has key 1998, whose record is 1998 % 8 = 6.
        EXPECT_EQ(views.GetViewIdObjektByIndex(2), Record(2));
        EXPECT_EQ(views.GetViewIdObjektByIndex(1000), Record(6));
        for (int i = 1; i < 2000; i += 4) views.AddViewId(Record(7), key(i));
        for (int i = 0; i < 2000; ++i) {
            // Present are the 1000 even keys and the 500 added again (1, 5, 9 and so on). The 500
            // with i % 4 == 3 are free, and this loop adds them, which makes 2000.
            const bool present = i % 2 == 0 || i % 4 == 1;
            EXPECT_EQ(ErrorNumberOf([&] { views.AddViewId(Record(7), key(i)); }), present ? err::kKeyAlreadyPresent : 0)
                << i;
        }
        EXPECT_EQ(views.GetViewIdCount(), 2000);
        EXPECT_EQ(views.GetViewIdObjektByIndex(1001), Record(7)) << "additions follow the older records";
    });
}

// Filling the registry and emptying it again by key costs the same per
// record for 1,000 records as for 10,000.
TEST(ViewRegistry, KeyedWorkGrowsLinearly) {
    // KeyComparisons belongs to the class and not to one registry, so only the difference around
    // the work counts. The removals spell the keys in small letters, so they must be found by
    // folding.
    const auto comparisonsFor = [](int records) {
        ViewIdRegistry views;
        const uint64_t before = ViewIdRegistry::KeyComparisons();
        for (int i = 0; i < records; ++i) views.AddViewId(Record(0), "UnloadToFLR_" + std::to_string(i));
        for (int i = 0; i < records; ++i) views.RemoveViewIdByKey("unloadtoflr_" + std::to_string(i));
        return ViewIdRegistry::KeyComparisons() - before;
    };
    const uint64_t small = comparisonsFor(1000);
    const uint64_t large = comparisonsFor(10000);
    // Without a lower bound, a counter that never moved would pass the next check as 0 <= 10.
    EXPECT_GE(small, 1000u) << "every removal compares its key";
    // Ten times the records may cost ten times the comparisons plus 10; work that scans the
    // registry for each key would cost about a hundred times as much.
    EXPECT_LE(large, 10 * small + 10);
}

// A record that counts itself like a ViewId and notes what it saw when it
// was destroyed.
struct Observed {
    std::atomic<int> destroyed{0};
    std::atomic<int> countAtDestruction{-99};
    std::atomic<int> counterAtDestruction{-99};
};

// The deleter keeps a reference to observed and the raw registry pointer, so both must outlive the
// record. The instance counter is raised here by hand and lowered in the deleter before it is
// read, so the reading leaves out the record being released.
std::shared_ptr<ViewId> CountedRecord(Observed& observed, const ViewIdRegistry* readRegistry = nullptr) {
    CountCreated(Counted::ViewId);
    return std::shared_ptr<ViewId>(reinterpret_cast<ViewId*>(&recordSlots[0]), [&observed, readRegistry](ViewId*) {
        CountDestroyed(Counted::ViewId);
        if (readRegistry) observed.countAtDestruction = readRegistry->GetViewIdCount();
        observed.counterAtDestruction = InstanceCounter(Counted::ViewId);
        ++observed.destroyed;
    });
}

TEST(ViewRegistry, ReleasesARemovedRecordOnlyWhenTheRegistryIsConsistent) {
    Observed byKey;
    Observed byIndex;
    Observed byRecord;
    sim::RunOnFreshThread([&] {
        ViewIdRegistry views;
        views.AddViewId(CountedRecord(byKey, &views), "k");
        views.AddViewId(CountedRecord(byIndex, &views), "i");
        views.AddViewId(Record(1), "other");
        views.AddViewId(CountedRecord(byRecord, &views), "r");
        views.RemoveViewIdByKey("K");
        EXPECT_EQ(byKey.destroyed, 1);
        EXPECT_EQ(byKey.countAtDestruction, 3);
        // Four records went in; after "k" left, "i" stands at position 1. The deleter must already
        // see 2 records, so the registry has to finish its bookkeeping before it lets go of the
        // pointer.
        views.RemoveViewIdByIndex(1);
        EXPECT_EQ(byIndex.destroyed, 1);
        EXPECT_EQ(byIndex.countAtDestruction, 2);
        std::shared_ptr<ViewId> last = views.GetViewIdObjektByIndex(2);
        EXPECT_TRUE(views.RemoveViewId(last));
        // The local pointer still owns the record after the removal, so the deleter runs only
        // here. By then all three counted records are gone, and Record(1) was never counted, hence
        // 0.
        last.reset();
        EXPECT_EQ(byRecord.destroyed, 1);
        EXPECT_EQ(byRecord.countAtDestruction, 1);
        EXPECT_EQ(byRecord.counterAtDestruction, 0);
    });
}

TEST(ViewRegistry, ReleasesItsRecordsWithItself) {
    Observed observed;
    sim::RunOnFreshThread([&] {
        {
            ViewIdRegistry views;
            // No registry is passed: the deleter runs while the registry is being destroyed and
            // must not call into it.
            views.AddViewId(CountedRecord(observed), "UnloadToFLR_1");
            EXPECT_EQ(InstanceCounter(Counted::ViewId), 1);
        }
        EXPECT_EQ(observed.destroyed, 1);
        EXPECT_EQ(observed.counterAtDestruction, 0);
    });
}

}  // namespace
}  // namespace kestwick
