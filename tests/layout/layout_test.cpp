// The component's layering, read from its sources: each folder includes only
// itself and the folders below it, nothing includes the stand-ins in sim/,
// only xmldom/ reaches pugixml, and each folder's CMake target links exactly
// the folders it includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The order of the folders: a folder may include those of a lower rank.
const std::map<std::string, int> kRank = {
    {"base", 0},      {"xmldom", 1},   {"host", 2},     {"common", 3},    {"tooldata", 4},
    {"placedata", 4}, {"handling", 5}, {"hostlink", 5}, {"container", 6},
};

const fs::path kSource = KESTWICK_SOURCE_DIR;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The component's folders that exist; a folder of the order that is not
// written yet is simply absent.
std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    for (const auto& [folder, rank] : kRank) {
        if (fs::is_directory(kSource / folder)) folders.push_back(folder);
    }
    return folders;
}

struct Include {
    fs::path file;
    std::string target;  // the text between the quotes or brackets
    bool quoted;
};

std::vector<Include> IncludesOf(const std::string& folder) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> includes;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        std::ifstream in(entry.path());
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, match, include)) {
                includes.push_back({fs::relative(entry.path(), kSource), match[2].str(), match[1].str() == "\""});
            }
        }
    }
    return includes;
}

std::string TopFolder(const std::string& includePath) { return includePath.substr(0, includePath.find('/')); }

// The kestwick_ targets and pugixml named by the folder target's
// target_link_libraries.
std::set<std::string> LinkedBy(const std::string& folder) {
    const std::string cmake = Read(kSource / folder / "CMakeLists.txt");
    const std::regex link("target_link_libraries\\(\\s*kestwick_" + folder + "\\s([^)]*)\\)");
    std::set<std::string> linked;
    for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), link); it != std::sregex_iterator(); ++it) {
        static const std::regex name(R"(kestwick_(\w+)|PkgConfig::(PUGIXML))");
        const std::string arguments = (*it)[1].str();
        for (auto n = std::sregex_iterator(arguments.begin(), arguments.end(), name); n != std::sregex_iterator();
             ++n) {
            linked.insert((*n)[1].matched ? (*n)[1].str() : "pugixml");
        }
    }
    return linked;
}

TEST(Layout, FoldersIncludeOnlyFoldersBelowThem) {
    for (const std::string& folder : Folders()) {
        for (const Include& include : IncludesOf(folder)) {
            if (!include.quoted) continue;
            const std::string target = TopFolder(include.target);
            EXPECT_NE(target, "sim") << include.file << " includes the stand-in " << include.target;
            const auto rank = kRank.find(target);
            if (rank == kRank.end() || target == folder) continue;
            EXPECT_LT(rank->second, kRank.at(folder))
                << include.file << " includes " << include.target << ", which is not below " << folder;
        }
    }
}

TEST(Layout, OnlyXmldomIncludesPugixml) {
    for (const std::string& folder : Folders()) {
        if (folder == "xmldom") continue;
        for (const Include& include : IncludesOf(folder)) {
            EXPECT_EQ(include.target.find("pugixml"), std::string::npos) << include.file << " includes pugixml";
        }
    }
    // The layer's header keeps pugixml out of those that include it.
    for (const Include& include : IncludesOf("xmldom")) {
        if (include.file.extension() == ".h") {
            EXPECT_EQ(include.target.find("pugixml"), std::string::npos) << include.file;
        }
    }
}

TEST(Layout, EachTargetLinksExactlyTheFoldersItIncludes) {
    for (const std::string& folder : Folders()) {
        std::set<std::string> included;
        for (const Include& include : IncludesOf(folder)) {
            const std::string target = TopFolder(include.target);
            if (include.quoted && kRank.contains(target) && target != folder) included.insert(target);
            if (include.target.find("pugixml") != std::string::npos) included.insert("pugixml");
        }
        EXPECT_EQ(LinkedBy(folder), included) << folder << "/CMakeLists.txt";
    }
}

}  // namespace
