/*
 * Checks how xmlAttrAppend changes an element and how it reports failure: it does not throw but
 * writes an error entry with code 7 to the trace. Most bodies run through RunWithSimHost, which
 * hands back the trace to be examined once the body has ended. The last test runs on a fresh
 * thread without that host, where no trace can be written.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <kestwick/xmldom/XmlDom.h>
#include "common/TraceModules.h"
#include "common/XMLDomHelper.h"
#include "sim/host/FreshThread.h"
#include "tests/support/SimHostThread.h"

namespace kestwick {
namespace {

using test::RunWithSimHost;

TEST(xmlAttrAppend, AddsOrOverwritesOneAttribute) {
    const auto trace = RunWithSimHost([] {
        const xmldom::Document document =
            xmldom::Document::parse(R"(<DataElem Index="1" Name="T1"><TC_TP/></DataElem>)");
        const xmldom::Element element = document.documentElement();
        xmlAttrAppend(element, "Index", "2");
        // An empty value still creates the attribute, behind the existing ones, while the
        // overwritten Index keeps its place.
        xmlAttrAppend(element, "Mag", "");
        EXPECT_EQ(element.xml(), R"(<DataElem Index="2" Name="T1" Mag=""><TC_TP/></DataElem>)");
    });
    EXPECT_TRUE(trace->Entries().empty());
}

TEST(xmlAttrAppend, TracesAMissingElement) {
    const auto trace = RunWithSimHost([] { xmlAttrAppend(xmldom::Element(), "Index", "3"); });
    const auto errors = trace->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].module, trace::kXMLDomHelper);
    EXPECT_EQ(errors[0].code, 7);
    EXPECT_EQ(errors[0].text, "XMLDomHelper.xmlAttrAppend( True, Index, 3 ) Objektvariable nicht festgelegt");
}

TEST(xmlAttrAppend, TracesARefusedNameAndLeavesTheElementUnchanged) {
    // XML allows none of these as a name: a leading digit, nothing, a blank inside, the degree
    // sign.
    for (const char* name : {"1bad", "", "a b", "M\xC2\xB0g"}) {
        SCOPED_TRACE(name);
        const auto trace = RunWithSimHost([&] {
            const xmldom::Document document = xmldom::Document::parse(R"(<DataElem Index="1"/>)");
            const std::string before = document.xml();
            xmlAttrAppend(document.documentElement(), name, "x");
            EXPECT_EQ(document.xml(), before);
        });
        const auto errors = trace->Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 7);
        const std::string start = std::string("XMLDomHelper.xmlAttrAppend( False, ") + name + ", x ) ";
        EXPECT_TRUE(errors[0].text.starts_with(start)) << errors[0].text;
        // The prefix check above would also accept a text that ends right after the prefix.
        EXPECT_GT(errors[0].text.size(), start.size()) << "the refusal's description follows";
    }
}

TEST(xmlAttrAppend, NeverThrowsWhenTheFailureCannotBeTraced) {
    sim::RunOnFreshThread([] { EXPECT_NO_THROW(xmlAttrAppend(xmldom::Element(), "Index", "3")); });
}

}  // namespace
}  // namespace kestwick
