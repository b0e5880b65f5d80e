// Builds a tree under an element at speed, for readers of whole files: it
// appends elements, texts and attributes without the checks of the handles.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

// The names it is given must have passed IsXmlName (xmldom/XmlName.h); the
// caller checks a name once and reuses it. Keeps its document alive. An
// allocation failure throws Error 7 and leaves what was appended before.
class TreeBuilder {
public:
    // Starts at the element, which becomes current; a nothing handle throws
    // Error 91.
    explicit TreeBuilder(const Element& start);

    // Appends an element to the current one and makes it current.
    void descend(const std::string& name);
    // Appends an element with the text (none when empty) to the current one.
    void appendTextElement(const std::string& name, std::string_view text);
    // Sets an attribute of the current element that it does not have yet.
    void addAttribute(const std::string& name, std::string_view value);
    // Makes the current element's parent current.
    void up();

private:
    std::shared_ptr<DocumentData> doc_;
    pugi::xml_node_struct* current_ = nullptr;
};

}  // namespace kestwick::xmldom
