/*
 * Checks that CurrentError turns library exceptions, thrown Errors and even a thrown int into an
 * Error.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include <kestwick/base/Error.h>

namespace kestwick {
namespace {

// Converts inside the catch block, while the exception is still current. The number 0 stands for
// nothing thrown and matches none of the numbers expected below.
template <class Throw>
Error Caught(Throw&& raise) {
    try {
        raise();
    } catch (...) {
        return CurrentError();
    }
    return Error(0, "");
}

TEST(CurrentError, TurnsWhateverWasThrownIntoAnError) {
    EXPECT_EQ(Caught([] { ThrowError(err::kTypeMismatch); }).number, 13);
    EXPECT_EQ(Caught([] { ThrowError(err::kTypeMismatch); }).description, "Typen unverträglich");
    EXPECT_EQ(Caught([] { ThrowError(91, "fehlt"); }).description, "fehlt");
    EXPECT_EQ(Caught([] { throw std::bad_alloc(); }).number, 7);
    const Error other = Caught([] { throw std::out_of_range("pos"); });
    EXPECT_EQ(other.number, 51);
    EXPECT_NE(other.description.find("pos"), std::string::npos);
    EXPECT_EQ(Caught([] { throw 42; }).number, 51);
}

}  // namespace
}  // namespace kestwick
