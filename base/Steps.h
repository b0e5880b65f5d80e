// Two habits of every operation that calls host objects: a missing object
// fails the step that needs it (error 91, as a call on nothing would), and a
// release sequence attempts each of its steps on its own.
#pragma once

#include <memory>

#include <kestwick/base/Error.h>

namespace kestwick {

template <class Object>
Object& Required(const std::shared_ptr<Object>& object) {
    if (!object) ThrowError(err::kMissingObject);
    return *object;
}

// Runs one step; a failing step is skipped silently so that the next one
// still runs.
template <class Step>
void Attempt(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace kestwick
