// Builds the element tree of a tool-data document line by line, for the
// ASCII reader: the climbing rules that turn the subscripts of assignments
// into tool and edge DataElem elements and variable groups. Appends through
// the DOM's tree builder, since the reader is the component's bulk path, and
// checks each name once: a group's name covers its value elements' names.
// The document gets the elements in runs (xmldom/TreeBuilder.h), all of
// them at Finish.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>
#include "tooldata/Continuation.h"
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
    // appends the value element. A magazine place ("$TC_MPP") is the host's
    // business, not the tool's: it is left out.
    void AddVariable(const ParsedLine& line);

    // The common lines read in place from the bytes, as many as follow each
    // other up to the first that brings elements to the document
    // (TakeAdded): those that continue the previous assignment
    // (Continuation::Parse), appended where the previous value went, and
    // the other plain assignments and comment lines (ParsePlainLine), added
    // as AddVariable and AddText add them. None, with nothing appended, when
    // the bytes begin with no such line.
    struct Taken {
        std::size_t lines = 0;
        std::size_t bytes = 0;  // taken, with the LFs
        std::string_view last;  // the last line, without its LF
    };
    Taken AddLinesInPlace(std::string_view bytes, std::string_view separator, std::string& scratch);

    // Hands everything added to the document, the elements still open
    // closed; also after a failure, for the partial document.
    void Finish() { tree_.finish(); }
    // Whether elements reached the document since the last call.
    bool TakeAdded() { return tree_.takeAdded(); }

private:
    void RequireGroupName(std::string_view group);
    void Up();
    void Descend(std::string_view name);
    void DescendIntoDataElem(int16_t index);

    xmldom::TreeBuilder tree_;
    int level_ = 1;  // 1 at ToolList
    int16_t lastFirst_ = -1;
    int16_t lastSecond_ = -1;
    Continuation continuation_;  // of the previous assignment
    // Group names checked last: a file's groups take turns.
    std::array<std::string, 4> checkedGroups_;
    std::size_t nextChecked_ = 0;
    // The previous assignment's name ("$" and group), written in place
    // rather than assigned: the group and the value element's name (the
    // group and the number's digits after it) are parts of it.
    std::string nameBuffer_;
    std::size_t nameBytes_ = 0;  // of the assignment's name
    std::string textName_;       // the name of the last text element
};

}  // namespace kestwick
