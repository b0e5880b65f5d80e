// PLACEHOLDER until the host-link branch lands: the API the container uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Event.h"
#include "xmldom/XmlDom.h"

namespace kestwick {

class ContainerServices;

class WzFromFLR {
public:
    static std::shared_ptr<WzFromFLR> Create() { return std::make_shared<WzFromFLR>(); }
    Event<int32_t&, xmldom::Document&> Notify;
    int32_t Init(const std::shared_ptr<ContainerServices>&) { return 0; }
    int32_t WzDataRequest(const std::string&, int16_t) { return 0; }
    void Free() {}
};

}  // namespace kestwick
