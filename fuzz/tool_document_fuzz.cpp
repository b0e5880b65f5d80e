// Fuzz target of what the component does with a tool document the host
// hands over: any bytes as XML text; a text the DOM takes is exported as a
// tool-data file and read with the XPath helpers. Nothing may crash, leak
// or throw; the export either succeeds or reports its failure.
#include <unistd.h>

#include <cstdlib>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/XPathHelpers.h"
#include "fuzz/FuzzWorkspace.h"
#include "tooldata/ModXML2ASCII.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestwick;
    const fuzz::Workspace& work = fuzz::Work();
    const xmldom::Document doc = fuzz::ParseDocument(data, size);
    if (!doc) return 0;  // not a document: the host could not have handed it over
    const xmldom::Element root = doc.documentElement();
    for (const char* path : {"//TC_TP/TC_TP2", "//DataElem/TC_DP/TC_DP1", "TC_MOP/TC_MOP11", "//*[@OldValue]"}) {
        GetValFromXPath(root, path, "0");
    }
    if (root) GetNumericSuffix(root.nodeName());

    xmldom::Element tool = doc.selectSingleNode("//DataElem").asElement();
    std::string fileName;
    const int32_t result = XML2ASCII(work.folder, tool, fileName);
    if (result == 0 && tool) std::abort();  // a successful export releases the element
    if (!fileName.empty()) ::unlink(fileName.c_str());
    work.EndInput();
    return 0;
}
