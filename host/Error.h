// The one failure type of the component and of the host objects it talks to.
// Numbers follow the host platform's error numbers (5 invalid argument,
// 6 overflow, 9 invalid position, 13 not a number, 91 missing object,
// 457 key already present, 5x file errors); descriptions are short German texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestwick {

class Error : public std::runtime_error {
public:
    Error(int32_t number, std::string description)
        : std::runtime_error(description), number(number), description(std::move(description)) {}

    int32_t number;
    std::string description;
};

// Error numbers used across the component.
namespace err {
inline constexpr int32_t InvalidArgument = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t OutOfMemory = 7;
inline constexpr int32_t InvalidPosition = 9;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t Internal = 51;
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t FileAlreadyOpen = 55;
inline constexpr int32_t InputPastEnd = 62;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t MissingObject = 91;
inline constexpr int32_t KeyAlreadyPresent = 457;
}  // namespace err

// Short German descriptions for the numbers above.
[[noreturn]] void ThrowError(int32_t number);
[[noreturn]] void ThrowError(int32_t number, std::string description);

// Inside a catch block: the failure being handled as an Error, whatever was
// thrown (allocation failures become 7, other exceptions 51).
Error CurrentError() noexcept;

}  // namespace kestwick
