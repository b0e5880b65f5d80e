// Installs a locale for the calling thread only (uselocale) and restores
// the previous one on destruction.
#pragma once

#include <locale.h>

#include <string>

namespace kestwick::test {

class ThreadLocale {
public:
    explicit ThreadLocale(const std::string& name)
        : locale_(newlocale(LC_ALL_MASK, name.c_str(), locale_t{})),
          previous_(locale_ ? uselocale(locale_) : locale_t{}) {}
    ~ThreadLocale() {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

    // False when the locale is not installed on this machine.
    bool Installed() const { return locale_ != locale_t{}; }

private:
    locale_t locale_;
    locale_t previous_;
};

inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

}  // namespace kestwick::test
