#include <gtest/gtest.h>

#include <kestwick/base/Error.h>
#include <kestwick/xmldom/XmlDom.h>
#include "xmldom/XmlName.h"

namespace kestwick::xmldom {
namespace {

// The handles refuse exactly the names the check refuses.
TEST(XmlName, FollowsTheNameProductionAndTheHandlesApplyIt) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"TC_TP", true},
        {"TC_MOP11", true},
        {"_x", true},
        {"a-b.c", true},
        {"Größe", true},
        {"", false},
        {"1TC", false},
        {"TC TP", false},
        {"$TC", false},
        {"a[1]", false},
        {"-a", false},
        {"a=b", false},
        {"a'b", false},
        // The Unicode ranges of XML 1.0: é and the middle dot are name
        // characters, the degree sign and the right quote are not, and a
        // digit or the middle dot cannot begin a name.
        {"Gr\xC3\xA9", true},
        {"a\xC2\xB7"
         "b",
         true},
        {"\xC2\xB7"
         "a",
         false},
        {"TC_TP\xC2\xB0"
         "1",
         false},
        {"M\xE2\x80\x99g", false},
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},
        {"a\xCC\x81", true},
        {"\xCC\x81"
         "a",
         false},
        {"a\xC3", false},
        {"a\xC0\xAF", false},
        {"\xF0\x90\x80\x80", true},
    };
    Document doc = Document::create();
    Element root = doc.appendElement("root");
    for (const Case& c : cases) {
        EXPECT_EQ(IsXmlName(c.name), c.valid) << c.name;
        if (c.valid) {
            EXPECT_NO_THROW(root.appendElement(c.name)) << c.name;
            EXPECT_NO_THROW(root.setAttribute(c.name, "v")) << c.name;
        } else {
            EXPECT_THROW(root.appendElement(c.name), Error) << c.name;
            EXPECT_THROW(root.setAttribute(c.name, "v"), Error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kestwick::xmldom
