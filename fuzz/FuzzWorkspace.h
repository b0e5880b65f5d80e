// What every fuzz target needs: a folder of the process's own for the files
// it writes (removed when the fuzzer exits) and the stand-in host's factory
// on the fuzzing thread, so that the component can trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <kestwick/base/Error.h>
#include <kestwick/host/HostFactory.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/host/SimFactory.h"
#include "sim/support/TempFolder.h"

namespace kestwick::fuzz {

struct Workspace {
    Workspace() { host::InstallHostFactory(factory); }

    // Writes the fuzzer's bytes to a file of the folder and gives its path.
    std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) const {
        return temp.Write(name, std::string_view(reinterpret_cast<const char*>(data), size));
    }

    // Forgets what one input traced, so that memory stays flat.
    void EndInput() const { factory->TraceService()->Clear(); }

    sim::TempFolder temp;
    std::string folder = temp.Path();
    std::shared_ptr<sim::SimFactory> factory = std::make_shared<sim::SimFactory>();
};

// The fuzzer's bytes as a document the host could hand over; nothing when
// they are no document.
inline xmldom::Document ParseDocument(const uint8_t* data, size_t size) {
    try {
        return xmldom::Document::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Error&) {
        return {};
    }
}

inline Workspace& Work() {
    static Workspace workspace;
    return workspace;
}

}  // namespace kestwick::fuzz
