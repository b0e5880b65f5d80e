// The maker's base library as the component finds it beside itself: two
// version texts, which the environment can override for tests and demos.
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

// Every text handed out stays valid while the library is loaded, also after
// the variable changes: the texts are kept, once each, in a set whose
// elements never move. A caller that unloads the library copies first.
const char* Version(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (!value) return fallback;
    static std::mutex mutex;
    static std::set<std::string> texts;
    const std::lock_guard lock(mutex);
    return texts.emplace(value).first->c_str();
}

}  // namespace

extern "C" const char* GetDorvelProductVersion() { return Version("KESTWICK_TESSEL_PRODUCT_VERSION", "12.05.3"); }

extern "C" const char* GetDorvelBuildVersion() { return Version("KESTWICK_TESSEL_BUILD_VERSION", "12.05.3.4711"); }
