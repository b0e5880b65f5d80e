// What every fuzz target needs: a folder of the process's own for the files
// it writes (removed when the fuzzer exits) and the stand-in host's factory
// on the fuzzing thread, so that the component can trace.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/HostFactory.h"
#include "sim/host/SimFactory.h"

namespace kestwick::fuzz {

struct Workspace {
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestwick-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        host::InstallHostFactory(factory);
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Writes the fuzzer's bytes to a file of the folder and gives its path.
    std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        return path;
    }

    // Forgets what one input traced, so that memory stays flat.
    void EndInput() const { factory->TraceService()->Clear(); }

    std::string folder;
    std::shared_ptr<sim::SimFactory> factory = std::make_shared<sim::SimFactory>();
};

inline Workspace& Work() {
    static Workspace workspace;
    return workspace;
}

}  // namespace kestwick::fuzz
