#include "tooldata/ToolTreeBuilder.h"

#include <array>
#include <charconv>

#include "host/Error.h"
#include "xmldom/XmlDom.h"

namespace kestwick {

namespace {

pugi::xml_node AppendElement(pugi::xml_node parent, const std::string& name) {
    if (!xmldom::IsXmlName(name)) ThrowError(err::InvalidArgument, "Ungültiger XML-Name: '" + name + "'");
    const pugi::xml_node element = parent.append_child(name.c_str());
    if (!element) ThrowError(err::OutOfMemory);
    return element;
}

void AppendText(pugi::xml_node element, std::string_view text) {
    if (text.empty()) return;
    if (!element.append_child(pugi::node_pcdata).set_value(text.data(), text.size())) ThrowError(err::OutOfMemory);
}

pugi::xml_node AppendDataElem(pugi::xml_node parent, int16_t index) {
    pugi::xml_node element = parent.append_child("DataElem");
    if (!element || !element.append_attribute("Index").set_value(static_cast<int>(index))) {
        ThrowError(err::OutOfMemory);
    }
    return element;
}

}  // namespace

ToolTreeBuilder::ToolTreeBuilder(pugi::xml_node toolList) : current_(toolList) {}

void ToolTreeBuilder::AddText(const std::string& name, std::string_view text) {
    AppendText(AppendElement(current_, name), text);
}

void ToolTreeBuilder::AddVariable(const std::string& name, int16_t number, int16_t first, int16_t second,
                                  std::string_view text) {
    // Climb out of what the previous assignment opened: its group when the
    // name changes, its edge when the second subscript changes, its tool
    // when the first one changes. Each climb forgets what it left, so that
    // the descent below opens it again.
    if (name != lastName_ && level_ > 1) Up();
    if (second != lastSecond_ && level_ > 2) {
        Up();
        if (name == lastName_ && level_ > 1) {
            Up();
            lastName_.clear();
        }
    }
    if (first != lastFirst_ && level_ > 1) {
        Up();
        if (second == lastSecond_ && level_ > 1) {
            Up();
            lastSecond_ = -1;
        }
        if (name == lastName_ && level_ > 1) {
            Up();
            lastName_.clear();
        }
    }

    if (first != lastFirst_ && first != -1) Descend(AppendDataElem(current_, first));
    if (second != lastSecond_ && second != -1) Descend(AppendDataElem(current_, second));
    elementName_.assign(name, 1);  // without the "$"
    if (name != lastName_ && first != -1) Descend(AppendElement(current_, elementName_));

    if (number != -1) {
        std::array<char, 8> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
        elementName_.append(digits.data(), end);
    }
    AppendText(AppendElement(current_, elementName_), text);

    lastName_ = name;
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
