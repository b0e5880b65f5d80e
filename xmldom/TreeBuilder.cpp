#include "xmldom/TreeBuilder.h"

#include <kestwick/base/Error.h>
#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

TreeBuilder::TreeBuilder(const Element& start) : doc_(start.doc_), current_(start.requireNode()) {}

void TreeBuilder::descend(const std::string& name) {
    const pugi::xml_node element = Pugi(current_).append_child(name.c_str());
    if (!element) ThrowError(err::kOutOfMemory);
    current_ = element.internal_object();
}

void TreeBuilder::appendTextElement(const std::string& name, std::string_view text) {
    pugi::xml_node element = Pugi(current_).append_child(name.c_str());
    if (!element) ThrowError(err::kOutOfMemory);
    if (!text.empty() && !element.append_child(pugi::node_pcdata).set_value(text.data(), text.size())) {
        ThrowError(err::kOutOfMemory);
    }
}

void TreeBuilder::addAttribute(const std::string& name, std::string_view value) {
    if (!Pugi(current_).append_attribute(name.c_str()).set_value(value.data(), value.size())) {
        ThrowError(err::kOutOfMemory);
    }
}

void TreeBuilder::up() { current_ = Pugi(current_).parent().internal_object(); }

}  // namespace kestwick::xmldom
