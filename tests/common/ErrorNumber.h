// The number of the kestwick::Error a call throws, 0 when it throws none.
#pragma once

#include <cstdint>

#include "host/Error.h"

namespace kestwick::testing {

template <class Call>
int32_t ErrorNumberOf(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.number;
    }
    return 0;
}

}  // namespace kestwick::testing
