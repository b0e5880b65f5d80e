#include "tooldata/ToolTreeBuilder.h"

#include <array>
#include <charconv>

#include "base/Error.h"
#include "xmldom/XmlDom.h"

namespace kestwick {

namespace {

void RequireXmlName(std::string_view name) {
    if (!xmldom::IsXmlName(name)) ThrowError(err::kInvalidArgument, "Ungültiger XML-Name: '" + std::string(name) + "'");
}

// Appends an element whose name has passed the name check.
pugi::xml_node AppendCheckedElement(pugi::xml_node parent, const std::string& name) {
    const pugi::xml_node element = parent.append_child(name.c_str());
    if (!element) ThrowError(err::kOutOfMemory);
    return element;
}

void AppendText(pugi::xml_node element, std::string_view text) {
    if (text.empty()) return;
    if (!element.append_child(pugi::node_pcdata).set_value(text.data(), text.size())) ThrowError(err::kOutOfMemory);
}

pugi::xml_node AppendDataElem(pugi::xml_node parent, int16_t index) {
    pugi::xml_node element = parent.append_child("DataElem");
    if (!element || !element.append_attribute("Index").set_value(static_cast<int>(index))) {
        ThrowError(err::kOutOfMemory);
    }
    return element;
}

}  // namespace

ToolTreeBuilder::ToolTreeBuilder(pugi::xml_node toolList) : current_(toolList) {}

void ToolTreeBuilder::AddText(std::string_view name, std::string_view text) {
    RequireXmlName(name);
    AppendText(AppendCheckedElement(current_, std::string(name)), text);
}

void ToolTreeBuilder::AddVariable(std::string_view name, int16_t number, int16_t first, int16_t second,
                                  std::string_view text) {
    const bool sameName = name == lastName_;
    // Climb out of what the previous assignment opened: its group when the
    // name changes, its edge when the second subscript changes, its tool
    // when the first one changes. Each climb forgets what it left, so that
    // the descent below opens it again; groupKept tells whether the group
    // of the previous assignment's name is still where it was.
    bool groupKept = sameName;
    if (!groupKept && level_ > 1) Up();
    if (second != lastSecond_ && level_ > 2) {
        Up();
        if (groupKept && level_ > 1) {
            Up();
            groupKept = false;
        }
    }
    if (first != lastFirst_ && level_ > 1) {
        Up();
        if (second == lastSecond_ && level_ > 1) {
            Up();
            lastSecond_ = -1;
        }
        if (groupKept && level_ > 1) {
            Up();
            groupKept = false;
        }
    }

    if (first != lastFirst_ && first != -1) Descend(AppendDataElem(current_, first));
    if (second != lastSecond_ && second != -1) Descend(AppendDataElem(current_, second));
    const std::string_view group = name.substr(1);  // without the "$"
    // The group name is checked in place of the group's and the value
    // element's names: the digits the latter adds are name characters that
    // cannot begin a name, so all pass exactly when the group name does.
    // The previous assignment's name has passed already; nothing was
    // appended yet that the old order of checks would have kept out.
    if (!sameName) RequireXmlName(group);
    // The previous value element's name begins with the group already when
    // the name is the same.
    if (sameName) {
        elementName_.resize(group.size());
    } else {
        elementName_.assign(group);
    }
    if (!groupKept && first != -1) Descend(AppendCheckedElement(current_, elementName_));

    if (number != -1) {
        std::array<char, 8> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        elementName_.append(digits.data(), end);
    }
    AppendText(AppendCheckedElement(current_, elementName_), text);

    if (!sameName) lastName_.assign(name);
    lastFirst_ = first;
    lastSecond_ = second;
}

void ToolTreeBuilder::Up() {
    current_ = current_.parent();
    --level_;
}

void ToolTreeBuilder::Descend(pugi::xml_node child) {
    current_ = child;
    ++level_;
}

}  // namespace kestwick
