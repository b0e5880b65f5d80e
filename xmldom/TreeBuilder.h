// Builds a tree under an element at speed, for readers of whole files. The
// elements are written as XML text, and each completed run of them is
// handed to pugixml's parser, which makes nodes faster than appending them
// one by one: their names and texts stay in the parsed text, nothing is
// copied per node.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

// The names it is given must have passed IsXmlName (xmldom/XmlName.h); the
// caller checks a name once and reuses it. Texts are any UTF-8 without
// control characters. What is written reaches the document when every
// element opened before it is closed again and a block of text has
// gathered, and at finish(). Keeps its document alive. An allocation
// failure throws Error 7; the document keeps what reached it before.
class TreeBuilder {
public:
    // Starts at the element, which becomes current; a nothing handle throws
    // Error 91.
    explicit TreeBuilder(const Element& start);

    // Appends an element to the current one and makes it current.
    void descend(std::string_view name);
    // Appends an element with the text (none when empty) to the current one.
    void appendTextElement(std::string_view name, std::string_view text);
    // Sets an attribute of the element appended last by descend, before
    // anything is appended to it; it must not have that attribute yet.
    void addAttribute(std::string_view name, std::string_view value);
    // Makes the current element's parent current.
    void up();
    // Closes the elements still open and hands everything written to the
    // document; the start element is current again. Also after a failure:
    // what was written before it reaches the document.
    void finish();
    // Whether elements reached the document since the last takeAdded(),
    // which resets it.
    bool added() const { return added_; }
    bool takeAdded();

private:
    char* room(std::size_t bytes);
    void grow(std::size_t bytes);
    void closeStartTag();
    void append(std::string_view bytes);
    void handOverWhenComplete();
    void handOver();

    std::shared_ptr<DocumentData> doc_;
    pugi::xml_node_struct* start_ = nullptr;
    // The text written, not yet in the document: written through pointers,
    // a few stores per element, rather than appended piece by piece.
    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // The names of the open elements, outermost first, one after the other,
    // and where each begins.
    std::string openNames_;
    std::vector<std::size_t> openStarts_;
    bool startTagOpen_ = false;      // the last descend's tag still takes attributes
    bool added_ = false;
};

}  // namespace kestwick::xmldom
