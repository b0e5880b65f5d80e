// The component's layering, read from its sources: each folder (with its
// public headers under include/kestwick/<folder>/) includes only itself and
// the folders below it, nothing includes the stand-ins in sim/,
// only xmldom/ reaches pugixml, and each folder's CMake target links exactly
// the folders it includes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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

// The component's folders, each of which must exist.
std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    for (const auto& [folder, rank] : kRank) folders.push_back(folder);
    return folders;
}

struct Include {
    fs::path file;
    std::string target;  // the text between the quotes or brackets, without "kestwick/"
    bool quoted;         // a header of the project: in quotes, or a public one as <kestwick/...>
};

// The include of a line ("#include <x>" or "#include \"x\""), if it has one.
std::optional<Include> IncludeIn(std::string_view line, const fs::path& file) {
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipBlanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || (line.front() != '<' && line.front() != '"')) return std::nullopt;
    const bool quoted = line.front() == '"';
    const std::size_t close = line.find(quoted ? '"' : '>', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view target = line.substr(1, close - 1);
    if (!quoted && target.starts_with("kestwick/")) return Include{file, std::string(target.substr(9)), true};
    return Include{file, std::string(target), quoted};
}

// The includes of a folder's sources and of its public headers.
std::vector<Include> IncludesOf(const std::string& folder) {
    std::vector<Include> includes;
    for (const fs::path& root : {kSource / folder, kSource / "include" / "kestwick" / folder}) {
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp") continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                if (auto include = IncludeIn(line, fs::relative(entry.path(), kSource))) includes.push_back(*include);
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
    const std::string call = "target_link_libraries(kestwick_" + folder;
    std::set<std::string> linked;
    for (std::size_t at = cmake.find(call); at != std::string::npos; at = cmake.find(call, at + 1)) {
        const std::size_t begin = at + call.size();
        if (begin >= cmake.size() || !std::isspace(static_cast<unsigned char>(cmake[begin]))) continue;
        std::istringstream arguments(cmake.substr(begin, cmake.find(')', begin) - begin));
        for (std::string word; arguments >> word;) {
            if (word.starts_with("kestwick_")) linked.insert(word.substr(9));
            if (word == "pugixml_static") linked.insert("pugixml");
        }
    }
    return linked;
}

TEST(Layout, EveryFolderOfTheOrderExists) {
    for (const std::string& folder : Folders()) {
        EXPECT_TRUE(fs::is_regular_file(kSource / folder / "CMakeLists.txt")) << folder << " is missing";
    }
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

// The layer's sources share one private header that holds pugixml's
// types; no other folder may include it.
constexpr std::string_view kPrivateHeader = "xmldom/PugiNodes.h";

TEST(Layout, OnlyXmldomIncludesPugixml) {
    for (const std::string& folder : Folders()) {
        if (folder == "xmldom") continue;
        for (const Include& include : IncludesOf(folder)) {
            EXPECT_EQ(include.target.find("pugixml"), std::string::npos) << include.file << " includes pugixml";
            EXPECT_NE(include.target, kPrivateHeader) << include.file;
        }
    }
    // The layer's public headers keep pugixml out of those that include them.
    for (const Include& include : IncludesOf("xmldom")) {
        if (include.file.extension() == ".h" && include.file != kPrivateHeader) {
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

// What a host includes must compile from the installed headers alone.
TEST(Layout, PublicHeadersIncludeOnlyPublicHeaders) {
    const fs::path publicRoot = kSource / "include" / "kestwick";
    for (const auto& entry : fs::recursive_directory_iterator(publicRoot)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const auto include = IncludeIn(line, fs::relative(entry.path(), kSource));
            if (!include || !include->quoted) continue;
            EXPECT_TRUE(fs::exists(publicRoot / include->target) && line.find('"') == std::string::npos)
                << include->file << " includes the private header " << include->target;
        }
    }
}

}  // namespace
