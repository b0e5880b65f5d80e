#include "xmldom/StreamedText.h"

#include <utility>

#include <kestwick/base/Error.h>
#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

// The indentation of Document::writeText.
constexpr const char* kIndent = "  ";

unsigned FormatFlags(bool indented) { return indented ? pugi::format_indent : pugi::format_raw; }

// The start tag of the element as the document's text has it when the
// element has children: pugixml writes a childless copy as an empty
// element ("<a k=\"v\"/>", indented "<a k=\"v\" />" and a line end), which
// is opened here.
std::string StartTag(pugi::xml_node element, bool indented) {
    pugi::xml_document scratch;
    pugi::xml_node copy = scratch.append_child(element.name());
    for (const pugi::xml_attribute attribute : element.attributes()) copy.append_copy(attribute);
    std::string text;
    StringWriter writer(text);
    copy.print(writer, kIndent, FormatFlags(indented), pugi::encoding_utf8);
    const std::string_view empty = indented ? " />\n" : "/>";
    text.resize(text.size() - empty.size());
    text += indented ? ">\n" : ">";
    return text;
}

}  // namespace

pugi::xml_node_struct* StreamedText::DocumentElement() const {
    const Element element = doc_.documentElement();
    if (!element) ThrowError(err::kMissingObject, "Dokument ohne Dokumentelement");
    return element.node_;
}

StreamedText::StreamedText(const Document& doc, Sink sink, bool indented)
    : doc_(doc), sink_(std::move(sink)), indented_(indented) {}

void StreamedText::writeCompleted() {
    const pugi::xml_node element = Pugi(DocumentElement());
    const pugi::xml_node last = element.last_child();
    if (!last || last == element.first_child()) return;
    writeChildrenBefore(element.internal_object(), last.internal_object());
}

void StreamedText::finish() {
    const pugi::xml_node element = Pugi(DocumentElement());
    if (!started_) {
        // Nothing written yet: the element as Document::writeText writes it.
        doc_.writeText(sink_, {.indented = indented_, .declaration = false});
        return;
    }
    writeChildrenBefore(element.internal_object(), nullptr);
    block_ += "</";
    block_ += element.name();
    block_ += indented_ ? ">\n" : ">";
    sink_(block_);
    block_.clear();
}

// Each child printed alone at depth 1 is its text in the whole document:
// indented, the line end that ends it is the one before its next sibling.
void StreamedText::writeChildrenBefore(pugi::xml_node_struct* parent, pugi::xml_node_struct* kept) {
    pugi::xml_node element = Pugi(parent);
    if (!started_) block_ = StartTag(element, indented_);
    started_ = true;
    StringWriter writer(block_);
    ++doc_.doc_->structureChanges;
    for (pugi::xml_node child = element.first_child(); child.internal_object() != kept; child = element.first_child()) {
        child.print(writer, kIndent, FormatFlags(indented_), pugi::encoding_utf8, 1);
        element.remove_child(child);
        if (block_.size() >= kTextBlockBytes) {
            sink_(block_);
            block_.clear();
        }
    }
}

}  // namespace kestwick::xmldom
