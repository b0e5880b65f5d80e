// A shared library with the component's own code linked in, to see what
// ComponentFile and ComponentName say from inside a library.
#include <string>

#include "common/SystemFunctions.h"

namespace {
std::string answer;
}

extern "C" const char* ProbeComponentFile() {
    answer = kestwick::ComponentFile();
    return answer.c_str();
}

extern "C" const char* ProbeComponentName() {
    answer = kestwick::ComponentName();
    return answer.c_str();
}
