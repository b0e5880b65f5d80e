// Every test program writes as on the file system KESTWICK_TEST_FILES
// names, from its start on.
#include "sim/files/TestFileSystems.h"

namespace {

const bool followed = [] {
    kestwick::sim::FollowTestFileSystem();
    return true;
}();

}  // namespace
