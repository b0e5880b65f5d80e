/*
 * Checks the text that documents give and take: escaping, the collected text of a subtree,
 * replaced content, blanks, UTF-8 and files. Most cases compare xml() with a literal, so the exact
 * serialised form is fixed here, down to the short form of empty elements. The file cases share a
 * fixture that names a directory and removes it afterwards; a case that needs the directory must
 * create it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {
namespace {

TEST(XmlText, NoDeclarationNoIndentationEscaped) {
    Document doc = Document::create();
    Element root = doc.appendElement("ToolList");
    root.setAttribute("dataFormat", "krn510a");
    Element group = root.appendElement("DataElem").appendElement("TC_TP");
    // In element text the less-than sign and the ampersand are escaped, while the double quotes
    // stay as they are.
    group.appendElement("TC_TP2").setText("A<B & \"C\"");
    group.appendElement("TC_TP3");
    EXPECT_EQ(
        doc.xml(),
        R"(<ToolList dataFormat="krn510a"><DataElem><TC_TP><TC_TP2>A&lt;B &amp; "C"</TC_TP2><TC_TP3/></TC_TP></DataElem></ToolList>)");
    EXPECT_EQ(group.xml(), R"(<TC_TP><TC_TP2>A&lt;B &amp; "C"</TC_TP2><TC_TP3/></TC_TP>)");
}

TEST(XmlText, TextIsAllDescendantTextAndSetTextReplacesContent) {
    Document doc = Document::parse("<a>x<b>y<c>z</c></b></a>");
    Element a = doc.documentElement();
    EXPECT_EQ(a.text(), "xyz");
    EXPECT_EQ(a.nodeTypedValue(), "xyz");
    Node b = a.selectSingleNode("b");
    // The whole content of b is replaced, so the element c and its z go together with the y.
    b.setNodeTypedValue("7");
    EXPECT_EQ(doc.xml(), "<a>x<b>7</b></a>");
    b.setText("");
    EXPECT_EQ(b.text(), "");
    EXPECT_EQ(doc.xml(), "<a>x<b/></a>");
}

// A value's one text takes the new text where it stands: a longer text must
// not run into its neighbours, a CDATA value becomes plain text.
TEST(XmlText, SetTextOnAValueReplacesItsOneTextWhateverTheLengths) {
    const std::string kLong(40, '9');
    struct Case {
        const char* document;
        std::vector<std::string> texts;  // set one after the other on v
        std::string expected;
    };
    // The third case sets 40, 1, 80 and 2 characters in turn, so the text both grows and shrinks
    // while w has to keep its 34. The last case sets a text after the empty one has removed the
    // text node, so there is no old text to replace.
    const Case cases[] = {
        {"<g><v>12</v><w>34</w></g>", {"5"}, "<g><v>5</v><w>34</w></g>"},
        {"<g><v>12</v><w>34</w></g>", {kLong}, "<g><v>" + kLong + "</v><w>34</w></g>"},
        {"<g><v>12</v><w>34</w></g>", {kLong, "1", kLong + kLong, "22"}, "<g><v>22</v><w>34</w></g>"},
        {"<g><v><![CDATA[a<b]]></v></g>", {"c"}, "<g><v>c</v></g>"},
        {"<g><v>12</v></g>", {""}, "<g><v/></g>"},
        {"<g><v>12</v></g>", {"", "3"}, "<g><v>3</v></g>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Document doc = Document::parse(c.document);
        const Node v = doc.selectSingleNode("//v");
        for (const std::string& text : c.texts) v.setText(text);
        EXPECT_EQ(doc.xml(), c.expected);
        // back() needs every case to list at least one text.
        EXPECT_EQ(v.text(), c.texts.back());
    }
}

TEST(XmlText, BlankValuesSurviveParsingIndentationDoesNot) {
    // The line breaks and indentation between the elements are dropped, so a has two children and
    // not five. The blank that is the whole content of b is a value and stays.
    Document doc = Document::parse("<a>\n  <b> </b>\n  <c/>\n</a>");
    EXPECT_EQ(doc.selectSingleNode("//b").text(), " ");
    EXPECT_EQ(doc.documentElement().childNodes().length(), 2u);
    EXPECT_EQ(doc.xml(), "<a><b> </b><c/></a>");
}

TEST(XmlText, Utf8SurvivesSerialisationAndReload) {
    Document doc = Document::create();
    // Covers a two-byte and a three-byte sequence and a control character that XML 1.0 allows.
    doc.appendElement("v").setText("\xC3\xA4\xE2\x82\xAC\xC2\x81");  // ä € U+0081
    EXPECT_EQ(Document::parse(doc.xml()).documentElement().text(), "\xC3\xA4\xE2\x82\xAC\xC2\x81");
}

class SaveTest : public testing::Test {
protected:
    // Runs after a failed assertion as well, and remove_all accepts a directory that was never
    // created.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The process id keeps test programs running at the same time apart. Cases within one process
    // get the same path, which is why each must leave it removed.
    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("xmldom_save_" + std::to_string(::getpid()));
};

TEST_F(SaveTest, SavedFileLoadsToTheSameDocument) {
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / "tool.xml").string();
    Document doc = Document::parse(R"(<ToolList dataFormat="krn510a"><DataElem Index="1"/></ToolList>)");
    doc.save(path);
    // Binary mode, so that no line end is translated before the exact comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The file begins with the declaration, which xml() leaves out, and nothing stands between the
    // two.
    EXPECT_EQ(content.str(), "<?xml version=\"1.0\"?>" + doc.xml());
    EXPECT_EQ(Document::load(path).xml(), doc.xml());
}

TEST_F(SaveTest, AnEmptyDocumentWritesNoFile) {
    std::filesystem::create_directories(dir_);
    const std::string path = (dir_ / "kept.xml").string();
    // The unnamed stream is closed at the end of this statement, so the content is in the file
    // before save is tried.
    std::ofstream(path) << "<kept/>";
    EXPECT_THROW(Document::create().save(path), Error);
    EXPECT_EQ(Document::load(path).xml(), "<kept/>") << "the file standing there stays";
}

TEST_F(SaveTest, SavingOrLoadingWhereNoFileCanBeIsRefused) {
    Document doc = Document::parse("<a/>");
    // This case does not create dir_, so there is no directory to save into.
    EXPECT_THROW(doc.save((dir_ / "missing" / "a.xml").string()), Error);
    EXPECT_THROW(Document::load((dir_ / "none.xml").string()), Error);
}

}  // namespace
}  // namespace kestwick::xmldom
