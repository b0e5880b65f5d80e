// Builds the element tree of a tool-data document line by line, for the
// ASCII reader: the climbing rules that turn the subscripts of assignments
// into tool and edge DataElem elements and variable groups. Appends through
// the DOM's tree builder, since the reader is the component's bulk path, and
// checks each name once: a group's name covers its value elements' names.
// The document gets the elements in runs (xmldom/TreeBuilder.h), all of
// them at Finish.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "xmldom/TreeBuilder.h"

namespace kestwick {

class ToolTreeBuilder {
public:
    // Starts at the document's ToolList element.
    explicit ToolTreeBuilder(const xmldom::Element& toolList);

    // A comment, header or other line (or an assignment whose name lacks
    // the "$"): an element of that name with the text, under the current
    // element, which stays current.
    void AddText(std::string_view name, std::string_view text);

    // An assignment (the name begins with "$"): climbs and descends as its
    // name and subscripts differ from the previous assignment's, then
    // appends the value element.
    void AddVariable(std::string_view name, int16_t number, int16_t first, int16_t second, std::string_view text);

    // The common line that continues the previous assignment, read in
    // place from the bytes (ParseContinuedAssignment): appends its value
    // element and gives the line's length; 0, with nothing appended, when
    // the bytes begin with no such line.
    std::size_t AddContinuation(std::string_view bytes, std::string_view separator, std::string& scratch);

    // Hands everything added to the document, the elements still open
    // closed; also after a failure, for the partial document.
    void Finish() { tree_.finish(); }
    // Whether elements reached the document since the last call.
    bool TakeAdded() { return tree_.takeAdded(); }

private:
    void Up();
    void Descend(std::string_view name);
    void DescendIntoDataElem(int16_t index);

    xmldom::TreeBuilder tree_;
    int level_ = 1;  // 1 at ToolList
    std::string lastName_;
    int16_t lastFirst_ = -1;
    int16_t lastSecond_ = -1;
    std::string continuation_;  // ContinuationSubscripts of the previous assignment
    std::string elementName_;   // the last value element's name, reused for the next
    std::string textName_;      // the name of the last text element
};

}  // namespace kestwick
