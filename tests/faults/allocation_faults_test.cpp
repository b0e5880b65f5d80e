// The XML layer and the tool-data reader with the n-th allocation failing,
// for every n up to the allocations of a typical tool: through pugixml's
// memory hooks and this program's counting operator new. Each run fails
// as out of memory (7) or completes; none crashes, and the sanitizer build
// finds no leak.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/Trace.h"
#include "sim/flr/SampleTools.h"
#include "sim/host/SimTraceService.h"
#include "tests/support/SimHostThread.h"
#include "tests/support/ToolDataFiles.h"
#include "tooldata/modAsciiToXml.h"

namespace {

// Counts allocations while armed and fails the one numbered failAt.
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<long> failAt{0};

bool AllocationFails() {
    if (!armed.load(std::memory_order_relaxed)) return false;
    return ++allocations == failAt.load(std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    if (AllocationFails()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* PugiAllocate(std::size_t size) { return Allocate(size); }
void PugiDeallocate(void* pointer) { std::free(pointer); }

}  // namespace

// The replacements allocate with malloc and free with free, which the
// compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* pointer = Allocate(size)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace kestwick::test {
namespace {

// Runs the work with allocation n failing (0: none); gives the number of
// allocations it made.
template <class Work>
long WithFailingAllocation(long n, Work&& work) {
    pugi::set_memory_management_functions(PugiAllocate, PugiDeallocate);
    allocations = 0;
    failAt = n;
    armed = true;
    work();
    armed = false;
    pugi::set_memory_management_functions(std::malloc, std::free);
    return allocations;
}

// Calls run(n, failing) for every n from 1 to the allocations of an
// unfailed run; run makes the call to test through failing(n, call).
template <class Run>
void ForEachFailingAllocation(Run&& run) {
    long total = 0;
    run(0, [&](long, auto&& call) { total = WithFailingAllocation(0, call); });
    ASSERT_GT(total, 0);
    for (long n = 1; n <= total; ++n) {
        run(n, [](long failing, auto&& call) { WithFailingAllocation(failing, call); });
    }
}

const std::string& TypicalToolFile() {
    static const std::string file(sim::SampleTools()[1].file);
    return file;
}

TEST(AllocationFaults, XmlLayerFailsAsOutOfMemoryOrCompletes) {
    // What a container does with a tool's document: parse it, find and
    // read values, add an element, write values and its text.
    const std::string xml = ConvertText(TypicalToolFile()).xml;
    ASSERT_FALSE(xml.empty());
    ForEachFailingAllocation([&](long n, auto&& failing) {
        failing(n, [&] {
            try {
                const xmldom::Document doc = xmldom::Document::parse(xml);
                const xmldom::Node toolId = doc.documentElement().selectSingleNode("//TC_TP/TC_TP2");
                const bool found =
                    toolId && toolId.text() == "MILL_20" && doc.selectNodes("//DataElem/DataElem").length() == 2;
                const xmldom::Element mag = doc.documentElement().appendElement("Mag");
                mag.setAttribute("Place", "7");
                // A value's own text and an element's new one, too long for
                // the room pugixml has left: each needs memory of its own.
                const std::string longId(40000, 'X');
                const std::string longMag(40000, 'M');
                toolId.setText(longId);
                mag.setText(longMag);
                const std::string text = doc.xml();
                const bool written = text.find("<Mag Place=\"7\">" + longMag + "</Mag>") != std::string::npos &&
                                     text.find(">" + longId + "<") != std::string::npos;
                armed = false;
                EXPECT_TRUE(found && written) << "allocation " << n;
            } catch (const std::bad_alloc&) {
                // What the component's failure traps report as 7.
            } catch (const Error& error) {
                armed = false;
                EXPECT_EQ(error.number, err::kOutOfMemory) << "allocation " << n << ": " << error.description;
            }
        });
    });
}

TEST(AllocationFaults, ReaderReportsOutOfMemory) {
    const sim::TempFolder dir;
    const std::string path = dir.Write("tool.wzd", TypicalToolFile());
    ForEachFailingAllocation([&](long n, auto&& failing) {
        bool converted = false;
        const auto trace = RunWithSimHost([&] {
            const xmldom::Document doc = xmldom::Document::create();
            // The thread's trace service is fetched once, before: its own
            // failure could not be reported.
            Trace();
            failing(n, [&] { converted = AsciiToXml(path, doc); });
        });
        if (n == 0) {
            EXPECT_TRUE(converted);
        }
        if (converted) return;
        EXPECT_FALSE(trace->Errors().empty()) << "allocation " << n << " failed the conversion without reporting it";
    });
}

}  // namespace
}  // namespace kestwick::test
