// Elements found by a path of plain names instead of XPath: for a first
// match that a caller looks up on every command, and for names that come
// from a document and must never become XPath text. Each search walks the
// tree with no handle per step and stops at its match; the handle it gives
// shares ownership of its document like any other.
#pragma once

#include <initializer_list>
#include <string_view>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

// A name matches an element's qualified name exactly, as an XPath name test
// does. An empty list of names selects nothing.
class ElementPaths {
public:
    using Names = std::initializer_list<std::string_view>;

    // The first element in document order that "//n1/n2/.../nk" selects in
    // the node's document: named nk, its parent named n(k-1), and so on up
    // to n1. The walk ends there.
    static Node selectFirst(const Node& anyNode, Names names);
    // The first element that the relative path "n1/n2/.../nk" selects below
    // the context, in document order.
    static Node selectFirstBelow(const Node& context, Names names);
};

}  // namespace kestwick::xmldom
