// A stand-in of the maker's base library with the texts chosen at build
// time; without TESSEL_BUILD it lacks its build-version function.
extern "C" const char* GetDorvelProductVersion() { return TESSEL_PRODUCT; }

#ifdef TESSEL_BUILD
extern "C" const char* GetDorvelBuildVersion() { return TESSEL_BUILD; }
#endif
