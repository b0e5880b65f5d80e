// The host's place-and-tool stub: one tool in one place of a container,
// with its cutting edges. The component creates stubs through the host
// factory and fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kestwick/base/Export.h>
#include <kestwick/host/HostObject.h>

namespace kestwick::host {

class KESTWICK_API PlaceToolEdge : public HostObject {
public:
    virtual int16_t EdgeNo() const = 0;
    virtual void SetEdgeNo(int16_t value) = 0;

    // Monitoring values: 1, 2 and 11 in hundredths, 3, 4 and 13 whole.
    virtual int32_t TcMop1() const = 0;
    virtual void SetTcMop1(int32_t value) = 0;
    virtual int32_t TcMop2() const = 0;
    virtual void SetTcMop2(int32_t value) = 0;
    virtual int32_t TcMop3() const = 0;
    virtual void SetTcMop3(int32_t value) = 0;
    virtual int32_t TcMop4() const = 0;
    virtual void SetTcMop4(int32_t value) = 0;
    virtual int32_t TcMop11() const = 0;
    virtual void SetTcMop11(int32_t value) = 0;
    virtual int32_t TcMop13() const = 0;
    virtual void SetTcMop13(int32_t value) = 0;
};

class KESTWICK_API PlaceAndToolStub : public HostObject {
public:
    // The place the host put the stub into; set by the host.
    virtual int32_t PlaceNo() const = 0;
    virtual bool IsEmptyPlace() const = 0;

    virtual std::string ToolId() const = 0;
    virtual void SetToolId(const std::string& value) = 0;
    virtual int16_t DuploNo() const = 0;
    virtual void SetDuploNo(int16_t value) = 0;
    virtual std::string ToolText() const = 0;
    virtual void SetToolText(const std::string& value) = 0;
    virtual bool ToolDataValid() const = 0;
    virtual void SetToolDataValid(bool value) = 0;

    virtual int16_t TcDp1() const = 0;
    virtual void SetTcDp1(int16_t value) = 0;
    virtual uint8_t TcTp3() const = 0;
    virtual void SetTcTp3(uint8_t value) = 0;
    virtual uint8_t TcTp4() const = 0;
    virtual void SetTcTp4(uint8_t value) = 0;
    virtual uint8_t TcTp5() const = 0;
    virtual void SetTcTp5(uint8_t value) = 0;
    virtual uint8_t TcTp6() const = 0;
    virtual void SetTcTp6(uint8_t value) = 0;
    virtual int16_t TcTp7() const = 0;
    virtual void SetTcTp7(int16_t value) = 0;
    virtual int16_t TcTp8() const = 0;
    virtual void SetTcTp8(int16_t value) = 0;
    virtual int16_t TcTp9() const = 0;
    virtual void SetTcTp9(int16_t value) = 0;

    virtual int16_t EdgeCount() const = 0;
    // The edge at a 1-based position; nothing outside 1..EdgeCount.
    virtual std::shared_ptr<PlaceToolEdge> EdgeAt(int16_t position) const = 0;
    // The edge with an edge number; nothing when there is none.
    virtual std::shared_ptr<PlaceToolEdge> EdgeByNo(int16_t edgeNo) const = 0;
    // Creates an edge with that number.
    virtual void AddEdge(int16_t edgeNo) = 0;
};

}  // namespace kestwick::host
