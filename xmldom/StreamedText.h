// Writes a document's text while the document is still being built, so
// that a large one is never held whole: the completed children of its
// document element are written and removed as it grows. For documents of
// few levels, as the tool-data reader builds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

// The text is that of Document::writeText without declaration, in pieces.
class StreamedText {
public:
    using Sink = std::function<void(std::string_view)>;

    StreamedText(const Document& doc, Sink sink, bool indented);

    // Writes and removes every child of the document element but its last,
    // which may still grow; the text reaches the sink in blocks. The
    // document element must stay the same.
    void writeCompleted();
    // Writes the rest: the document element's remaining children and its
    // end. A document without document element throws 91.
    void finish();

private:
    // The document element; a document without one throws 91.
    pugi::xml_node_struct* DocumentElement() const;
    // Writes and removes the element's children before kept (all of them
    // when kept is null).
    void writeChildrenBefore(pugi::xml_node_struct* element, pugi::xml_node_struct* kept);

    Document doc_;
    Sink sink_;
    bool indented_;
    bool started_ = false;  // whether the start tag of the document element is written
    std::string block_;     // text not yet handed to the sink
};

}  // namespace kestwick::xmldom
