// Fuzz target of the place-data code on tool documents the host hands over:
// any bytes as XML text; a text the DOM takes is mapped onto a fresh stub
// with XML2PATS and handed back with a PROXY_WRITE_DATA command for a fixed
// stored tool, twice. Nothing may crash, leak or throw; the mapping gives a
// result that matches what it did to the stub, the command always completes
// with 24 or 99, a worker that keeps the stored edges between commands
// writes what workers that find them anew write, and the document readers
// agree with their paths.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/host/ContainerObj.h>
#include <kestwick/xmldom/XmlDom.h>
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "fuzz/FuzzWorkspace.h"
#include "placedata/ToolPaths.h"
#include "placedata/ViewId.h"
#include "placedata/XML2PATS.h"
#include "sim/host/SimPlaceDataProxy.h"
#include "tests/support/ToolPathsByXPath.h"

namespace {

using namespace kestwick;

// Edge 1's TC_MOP3 holds, after its text, a tool of its own whose edge 2
// comes before the stored tool's own edge 2: a value written into that
// TC_MOP3 takes the first edge 2 out of the document.
constexpr const char* kStoredTool =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>DRILL_8</TC_TP2>)"
    R"(<TC_TP8>2</TC_TP8><TC_TP9>3</TC_TP9></TC_TP><DataElem Index="1"><TC_DP><TC_DP1>120</TC_DP1></TC_DP>)"
    R"(<TC_MOP><TC_MOP1>5</TC_MOP1><TC_MOP2>30</TC_MOP2><TC_MOP3>10<ToolList><DataElem><DataElem Index="2">)"
    R"(<TC_MOP><TC_MOP2>45</TC_MOP2></TC_MOP></DataElem></DataElem></ToolList></TC_MOP3><TC_MOP4>300</TC_MOP4>)"
    R"(<TC_MOP11>60</TC_MOP11><TC_MOP13>500</TC_MOP13></TC_MOP></DataElem><DataElem Index="2"><TC_MOP>)"
    R"(<TC_MOP2>40</TC_MOP2><TC_MOP11>60</TC_MOP11></TC_MOP></DataElem></DataElem></ToolList>)";
constexpr const char* kStoredKey = "Fuzz|1";

// One container for the whole run: the first one of a thread writes the
// version line, which needs no repeating per input.
RPCContainer& Container() {
    static const std::shared_ptr<RPCContainer> container = std::make_shared<RPCContainer>();
    return *container;
}

void CheckMapping(const xmldom::Node& toolXml) {
    const auto stub = fuzz::Work().factory->NewStub();
    const int32_t result = XML2PATS(stub, toolXml);
    if ((result == 0) != stub->ToolDataValid()) std::abort();
    const ToolDocumentValues tool = test::ReadToolDocumentByXPath(toolXml);
    const std::vector<EditedValue> edited = test::ReadEditedValuesByXPath(toolXml);
    if (ReadToolDocument(toolXml) != tool || ReadEditedValues(toolXml) != edited) std::abort();
    // The write command's single walk reads both at once.
    const HandedBackDocument both = ReadHandedBack(toolXml);
    if (both.tool != tool || both.edited != edited) std::abort();
}

// Two write commands of the same handed-back document into a fresh stored
// tool, either by one worker (the second may take the stored edges the
// first found) or by a worker each (the second finds them anew); gives the
// stored tool's text after them. Each command completes with 24 or 99.
std::string WriteTwice(const xmldom::Node& toolXml, bool oneWorker) {
    const fuzz::Workspace& work = fuzz::Work();
    const xmldom::Element stored = xmldom::Document::parse(kStoredTool).documentElement();
    const auto stub = work.factory->NewStub();
    if (XML2PATS(stub, stored) != 0) std::abort();
    auto record = std::make_shared<ViewId>();
    if (record->Init(kStoredKey, stub, stored) != 0) std::abort();
    Container().ViewIds().AddViewId(record, kStoredKey);

    std::shared_ptr<sim::SimPlaceDataProxy> proxy;
    for (int command = 0; command < 2; ++command) {
        if (!proxy || !oneWorker) {
            // The worker and the proxy hold each other until the host lets go.
            if (proxy) proxy->DropHandler();
            proxy = std::make_shared<sim::SimPlaceDataProxy>(work.factory->Faults());
            proxy->toolStub = stub;
            proxy->toolData = toolXml;
            Container().ContainerObj_Notify(host::PLACE_DATA, proxy);
        }
        proxy->RaiseNewCommand(host::PROXY_WRITE_DATA);
        const int32_t result = proxy->CommandResult();
        if (result != 24 && result != host::kCommandFailed) std::abort();
    }
    proxy->DropHandler();
    Container().ViewIds().RemoveViewIdByKey(kStoredKey);
    return stored.xml();
}

// A worker that keeps the stored edges between commands writes what
// workers that find them anew write.
void CheckWriteBack(const xmldom::Node& toolXml) {
    if (WriteTwice(toolXml, true) != WriteTwice(toolXml, false)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Workspace& work = fuzz::Work();
    const xmldom::Document doc = fuzz::ParseDocument(data, size);
    if (!doc) return 0;  // not a document: the host could not have handed it over
    const xmldom::Node toolXml = doc.documentElement() ? xmldom::Node(doc.documentElement()) : xmldom::Node(doc);
    CheckMapping(toolXml);
    CheckWriteBack(toolXml);
    work.EndInput();
    return 0;
}
