// The one failure type of the component and of the host objects it talks to.
// Numbers follow the host platform's error numbers (5 invalid argument,
// 6 overflow, 9 invalid position, 13 not a number, 91 missing object,
// 457 key already present, 5x file errors); descriptions are short German texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <kestwick/base/Export.h>

namespace kestwick {

class KESTWICK_API Error : public std::runtime_error {
public:
    Error(int32_t errorNumber, std::string errorDescription)
        : std::runtime_error(errorDescription), number(errorNumber), description(std::move(errorDescription)) {}

    int32_t number;
    std::string description;
};

// Error numbers used across the component.
namespace err {
inline constexpr int32_t kInvalidArgument = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kInvalidPosition = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternal = 51;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyOpen = 55;
inline constexpr int32_t kInputPastEnd = 62;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kMissingObject = 91;
inline constexpr int32_t kKeyAlreadyPresent = 457;
}  // namespace err

// Short German descriptions for the numbers above.
[[noreturn]] KESTWICK_API void ThrowError(int32_t number);
[[noreturn]] KESTWICK_API void ThrowError(int32_t errorNumber, std::string errorDescription);

// Inside a catch block: the failure being handled as an Error, whatever was
// thrown (allocation failures become 7, other exceptions 51).
KESTWICK_API Error CurrentError() noexcept;

}  // namespace kestwick
