// What the workers and exchange objects may ask of the container that
// created them. Implemented by RPCContainer; the host never sees it. Asked
// only on the container's thread.
#pragma once

#include <cstdint>
#include <memory>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::host {
class Container;
class PlaceAndToolStub;
}  // namespace kestwick::host

namespace kestwick {

class LiveReservations;
class ViewIdRegistry;
struct ToolDocumentValues;

class ContainerServices {
public:
    virtual ~ContainerServices() = default;

    // The host container, nothing before Init and after Free.
    virtual std::shared_ptr<host::Container> MainContainerObj() const = 0;
    virtual void SetMainContainerObj(const std::shared_ptr<host::Container>& container) = 0;

    // Whether ContainerObj_Init completed: a container that is not ready
    // refuses handlings, as it could never report the tools they load.
    virtual bool Initialised() const = 0;

    // The container's view registry: the records of the tools it put into
    // its places.
    virtual ViewIdRegistry& ViewIds() = 0;
    // The reservation stubs that live handlings of the container hold.
    virtual LiveReservations& Reservations() = 0;

    // The first place of the host container that holds no stub; 0 when
    // places 1 to 1999 are all taken. Failures are traced, never thrown.
    virtual int32_t FindFreePlaceNo() = 0;
    // The ToolXml of the first record of the container's registry, in
    // registry order, that holds the given stub itself; else of the first
    // that holds the stub the host container has in the given stub's place
    // now (one Place question). A record whose stub has left its place
    // never answers for that place. Nothing when there is none. Never
    // throws.
    virtual xmldom::Node GetToolDetails(const std::shared_ptr<host::PlaceAndToolStub>& stub) = 0;
    // Copies a tool's data from a tool document onto a stub; 0 on success,
    // otherwise the failure's number. Never throws.
    [[nodiscard]] virtual int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                                           const xmldom::Node& toolXml) = 0;
    // The same from what was read from a tool document (ReadToolDocument),
    // for a caller that reads the document for more in the same walk.
    [[nodiscard]] virtual int32_t XML2PATS(const std::shared_ptr<host::PlaceAndToolStub>& stub,
                                           const ToolDocumentValues& toolValues) = 0;
    // Reports a tool that left the magazine to the host computer
    // (function 21). Never throws.
    virtual void R_DATA_H_SFkt21(const xmldom::Node& toolElement) = 0;
};

}  // namespace kestwick
