// Fuzz target of deep documents: the input is a pattern of steps (open a
// data element, a group, a value or another element; add text; close),
// repeated until the document is tens of thousands of levels deep. Text,
// XML text, the XPath helpers, the export and a parse of the document's own
// XML text must all get through without exhausting the stack, and the XML
// text must read back as the same document.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>
#include "common/XPathHelpers.h"
#include "fuzz/FuzzWorkspace.h"
#include "tooldata/ModXML2ASCII.h"

namespace {

constexpr std::size_t kMaxNodes = 100000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    if (size == 0) return 0;
    const fuzz::Workspace& work = fuzz::Work();
    const xmldom::Document doc = xmldom::Document::create();
    std::vector<xmldom::Element> open{doc.appendElement("ToolList")};
    const char* const names[] = {"DataElem", "TC_TP", "TC_TP2", "a"};
    std::size_t nodes = 0;
    for (std::size_t step = 0; nodes < kMaxNodes; ++step, ++nodes) {
        const uint8_t action = data[step % size];
        switch (action % 6) {
        case 0:
        case 1:
        case 2:
        case 3: {
            xmldom::Element child = open.back().appendElement(names[action % 6]);
            if (action % 6 == 0) child.setAttribute("Index", std::to_string(action));
            open.push_back(child);
            break;
        }
        case 4: open.back().appendElement("v").setText(std::string(1 + action % 3, 'x')); break;
        default:
            if (open.size() > 1) open.pop_back();
            break;
        }
        // A pattern that only closes never grows: stop once it is done.
        if (step >= size && open.size() == 1 && nodes > size) break;
    }

    const xmldom::Element root = doc.documentElement();
    if (root.text().size() > 3 * kMaxNodes) std::abort();
    const std::string xml = doc.xml();
    if (xmldom::Document::parse(xml).xml() != xml) std::abort();
    // Paths of one descendant step: pugixml sorts the matches of a path of
    // several steps into document order, which costs the depth per
    // comparison in a chain this deep.
    for (const char* path : {"//TC_TP2", "//*[@Index]", "TC_TP/TC_TP2", "DataElem/TC_TP"}) {
        GetValFromXPath(root, path, "0");
    }
    xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
    std::string fileName;
    // The export may refuse the document; it must only never crash or leak.
    (void)XML2ASCII(work.folder, tool, fileName);
    if (!fileName.empty()) ::unlink(fileName.c_str());
    work.EndInput();
    return 0;
}
