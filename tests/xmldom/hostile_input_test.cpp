// The DOM layer under input from outside: documents nested deeper than any
// stack, inputs in the encodings they declare or with bytes no encoding
// has, and files that are no regular file.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "sim/support/TempFolder.h"
#include "xmldom/NodeView.h"

namespace kestwick::xmldom {
namespace {

// Gives the DOM layer extreme or malformed input through parse, load and save. What is accepted is
// checked by its text or XML; what is refused must throw an Error whose number or description,
// depending on the test, tells the reason. Most inputs are strings built in memory, while the
// tests of load and save use a temporary folder with a pipe, a directory and a link. The depth is
// large enough that one stack frame for each level would be likely to exhaust a usual thread
// stack.
constexpr int kDepth = 100000;

// Puts the given content inside kDepth nested elements, themselves inside four others from
// ToolList to TC_TP2. Tests that count elements rely on that four.
std::string Nested(const std::string& inner) {
    std::string xml = "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP2>";
    for (int i = 0; i < kDepth; ++i) xml += "<a>";
    xml += inner;
    for (int i = 0; i < kDepth; ++i) xml += "</a>";
    return xml + "</TC_TP2></TC_TP></DataElem></ToolList>";
}

TEST(HostileDocuments, DeepNestingExhaustsNoStack) {
    const Document doc = Document::parse(Nested("x"));
    const Node value = doc.selectSingleNode("//TC_TP/TC_TP2");
    EXPECT_EQ(value.text(), "x");
    EXPECT_EQ(value.nodeTypedValue(), "x");
    // Writing the tree must cope with the depth as well, and gives back as many bytes as were
    // parsed.
    EXPECT_EQ(doc.xml().size(), Nested("x").size());
    const NodeView root(doc);
    std::size_t elements = 0;
    // Visits the nodes in document order without recursion; passing root keeps the walk below it.
    // The text node x is visited too, but only elements are counted: 100000 and the four around
    // them.
    for (NodeView node = root.firstChild(); node; node = node.nextBelow(root)) elements += node.isElement() ? 1 : 0;
    EXPECT_EQ(elements, static_cast<std::size_t>(kDepth) + 4);
    // Replacing the text discards the whole nested chain at once, so removing nodes is tested at
    // full depth too.
    value.setText("y");
    EXPECT_EQ(doc.xml(), "<ToolList><DataElem Index=\"1\"><TC_TP><TC_TP2>y</TC_TP2></TC_TP></DataElem></ToolList>");
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    // An empty text marks a refusal, so a case cannot expect a document that parses to an empty
    // text.
    std::string text;  // of the document element; empty: refused
    std::string refusal = "";
};

class DeclaredEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DeclaredEncodings, AreReadOrRefusedWithTheOffset) {
    const EncodingCase& c = GetParam();
    if (c.text.empty()) {
        try {
            Document::parse(c.bytes);
            FAIL() << "parsed";
        } catch (const Error& refused) {
            EXPECT_EQ(refused.description, c.refusal);
        }
        return;
    }
    EXPECT_EQ(Document::parse(c.bytes).documentElement().text(), c.text);
}

// Writes the byte order mark and then each unit byte by byte, so the result does not depend on the
// machine's own byte order. U+20AC becomes 20 AC in big endian and AC 20 in little endian.
std::string Utf16(bool bigEndian, std::u16string_view text) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Offsets count bytes of the input from 0, with the mark included. In "<a>ab\xE9" the bad byte is
// number 5; the lone surrogate follows 2 bytes of mark and 3 units of 2 bytes, which gives 8; the
// odd byte follows 2 + 8 and gives 10. Byte 80 separates the two single-byte encodings: U+0080 in
// ISO-8859-1, the euro sign in windows-1252. A document that declares UTF-16 but has no mark is
// refused as an encoding, not as a bad character.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DeclaredEncodings,
    ::testing::Values(
        EncodingCase{"Utf8Undeclared",
                     "<a>Gr\xC3\xB6\xC3\x9F"
                     "e</a>",
                     "Gr\xC3\xB6\xC3\x9F"
                     "e"},
        EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF<a>\xE2\x82\xAC</a>", "\xE2\x82\xAC"},
        EncodingCase{"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9\x80</a>", "\xC3\xA9\xC2\x80"},
        EncodingCase{"Windows1252", "<?xml version='1.0' encoding='windows-1252'?><a>\xE9\x80</a>",
                     "\xC3\xA9\xE2\x82\xAC"},
        EncodingCase{"Utf16LittleEndian", Utf16(false, u"<a>\u00E9\U0001F600</a>"), "\xC3\xA9\xF0\x9F\x98\x80"},
        EncodingCase{"Utf16BigEndian", Utf16(true, u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u20AC</a>"),
                     "\xE2\x82\xAC"},
        EncodingCase{"InvalidUtf8", "<a>ab\xE9</a>", "", "Ungültiges Zeichen an Byte 5"},
        EncodingCase{"OverlongUtf8", "<a>\xC0\xAF</a>", "", "Ungültiges Zeichen an Byte 3"},
        EncodingCase{"LoneSurrogate", Utf16(false, u"<a>\xD800</a>"), "", "Ungültiges Zeichen an Byte 8"},
        EncodingCase{"OddUtf16", Utf16(false, u"<a/>") + "x", "", "Ungültiges Zeichen an Byte 10"},
        EncodingCase{"Utf16WithoutMark", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", "",
                     "Kodierung nicht unterstützt: UTF-16"},
        EncodingCase{"Unknown", "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><a/>", "",
                     "Kodierung nicht unterstützt: EBCDIC"}),
    [](const ::testing::TestParamInfo<EncodingCase>& testCase) { return std::string(testCase.param.name); });

struct ReferenceCase {
    const char* text;  // the content of <a>
    bool allowed;
};

class CharacterReferences : public ::testing::TestWithParam<ReferenceCase> {};

// References to characters XML 1.0 forbids are a parse error, never a
// value cut short or a "?"; the same text in a comment or CDATA section is
// no reference.
TEST_P(CharacterReferences, ForbiddenOnesAreAParseError) {
    const std::string xml = std::string("<a>") + GetParam().text + "</a>";
    if (GetParam().allowed) {
        EXPECT_NO_THROW(Document::parse(xml));
    } else {
        try {
            Document::parse(xml);
            ADD_FAILURE() << "parsed: " << xml;
        } catch (const Error& failure) {
            EXPECT_EQ(failure.number, err::kInvalidArgument);
            // The message must name the character reference, so that an error for some other
            // reason does not pass.
            EXPECT_NE(failure.description.find("Zeichenreferenz"), std::string::npos) << failure.description;
        }
    }
}

// The allowed references take the ends of the ranges XML 1.0 permits, such as D7FF and E000 on
// both sides of the surrogates. The number of twenty nines exceeds 64 bits and must be refused,
// not wrap round to a permitted character.
INSTANTIATE_TEST_SUITE_P(
    Texts, CharacterReferences,
    ::testing::Values(ReferenceCase{"a&#0;b", false}, ReferenceCase{"&#x0;", false}, ReferenceCase{"&#xD800;", false},
                      ReferenceCase{"&#xDFFF;", false}, ReferenceCase{"&#xFFFE;", false},
                      ReferenceCase{"&#xFFFF;", false}, ReferenceCase{"&#27;", false},
                      ReferenceCase{"&#x110000;", false}, ReferenceCase{"&#99999999999999999999;", false},
                      ReferenceCase{"&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;", true},
                      ReferenceCase{"<!-- &#0; --><![CDATA[&#0;]]><?pi &#0;?>", true}));

TEST(HostileDocuments, LoadReadsOnlyRegularFilesAndSaysWhy) {
    const sim::TempFolder folder;
    const std::string fifo = folder.File("fifo.xml");
    // Opening a pipe for reading normally waits until someone writes to it, so a load that simply
    // opened the path would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.xml"));
    // A path that exists but is no regular file gives the access error with the layer's own
    // reason; a missing one gives the not-found error with the system's text.
    const struct {
        std::string path;
        int32_t number;
        std::string reason;
    } cases[] = {
        {fifo, err::kPathFileAccess, "keine reguläre Datei"},
        {folder.File("folder.xml"), err::kPathFileAccess, "keine reguläre Datei"},
        {folder.File("missing.xml"), err::kFileNotFound, "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            Document::load(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& refused) {
            EXPECT_EQ(refused.number, c.number);
            EXPECT_EQ(refused.description, "Datei nicht lesbar: " + c.path + " (" + c.reason + ")");
        }
    }
}

TEST(HostileDocuments, SaveReplacesALinkAndNotWhatItPointsTo) {
    const sim::TempFolder folder;
    const std::string target = folder.Write("target.xml", "keep");
    const std::string link = folder.File("link.xml");
    std::filesystem::create_symlink(target, link);
    Document doc = Document::create();
    doc.appendElement("a");
    doc.save(link);
    // symlink_status looks at the name itself and does not follow it, so this holds only if the
    // link was replaced by a file. A plain status check would also pass with the link still in
    // place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
    EXPECT_EQ(Document::load(link).xml(), "<a/>");
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

}  // namespace
}  // namespace kestwick::xmldom
