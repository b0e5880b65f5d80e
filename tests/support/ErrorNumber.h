// The number of the kestwick::Error a call throws, 0 when it throws none.
#pragma once

#include <cstdint>

#include <kestwick/base/Error.h>

namespace kestwick::test {

template <class Call>
int32_t ErrorNumberOf(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.number;
    }
    return 0;
}

}  // namespace kestwick::test
