// The XML DOM the component works on: documents, elements, attributes and
// text, XPath 1.0 selection, the XML text of a node and saving to a file.
// Readers and writers of whole files use the non-owning fast path beside
// it (NodeView.h, TreeBuilder.h); XmlName.h holds the name check.
//
// A thin layer over pugixml, whose headers stay in the layer's sources:
// handles hold pointers to pugixml's forward-declared node structures.
// Every handle (Node, Element, Document, NodeList) shares ownership of its
// document, so a handle to one element keeps the whole document alive. A
// default-built handle is "nothing".
// The layer refuses what the component relies on never happening: a second
// document element, names that are no XML names, invalid XPath. Refusals
// and uses of a nothing handle throw kestwick::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/base/Export.h>

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

namespace kestwick::xmldom {

// How a document's text is written: without indentation or, indented, one
// element a line; with or without the XML declaration.
struct TextForm {
    bool indented = false;
    bool declaration = true;
};

class Document;
class Element;
class ElementPaths;
class NodeList;
class NodeView;
class StreamedText;
class TreeBuilder;
struct DocumentData;

enum class NodeType { Nothing, Element, Attribute, Text, Document, Other };

// Any node of a document: element, attribute, text or the document itself.
class KESTWICK_API Node {
public:
    Node() = default;

    explicit operator bool() const { return type() != NodeType::Nothing; }
    NodeType type() const;
    bool isElement() const { return type() == NodeType::Element; }

    // Names: nodeName is the qualified name ("#text", "#document" for
    // those nodes); baseName the part after a prefix.
    std::string nodeName() const;
    std::string baseName() const;

    // Text content: the concatenated text of all descendants (elements,
    // document) or the value (attributes, text nodes).
    std::string text() const;
    // Replaces the content with one text node (elements) or the value.
    void setText(std::string_view value) const;
    // Typed value as text; elements carry no data types here, so this is
    // the text content.
    std::string nodeTypedValue() const { return text(); }
    void setNodeTypedValue(std::string_view value) const { setText(value); }

    // XML text of the node and its descendants, no declaration, no
    // indentation.
    std::string xml() const;

    Node parentNode() const;
    Node firstChild() const;
    Node nextSibling() const;
    NodeList childNodes() const;
    Document ownerDocument() const;

    // XPath 1.0 with this node as context. Invalid XPath throws.
    Node selectSingleNode(std::string_view xpath) const;
    NodeList selectNodes(std::string_view xpath) const;

    // Appends a new element child (to an element or the document).
    Element appendElement(std::string_view name) const;
    // Moves a node of the same document to the end of this node's children.
    Node appendChild(const Node& child) const;

    // This node as an element; nothing when it is none.
    Element asElement() const;

    // The very same node of the very same document.
    friend KESTWICK_API bool operator==(const Node& a, const Node& b);

protected:
    Node(std::shared_ptr<DocumentData> doc, pugi::xml_node_struct* node, pugi::xml_attribute_struct* attr = nullptr);
    pugi::xml_node_struct* requireNode() const;

    std::shared_ptr<DocumentData> doc_;
    pugi::xml_node_struct* node_ = nullptr;
    pugi::xml_attribute_struct* attr_ = nullptr;

    friend class Document;
    friend class NodeList;
    friend class Element;
    // The fast path (xmldom/NodeView.h, xmldom/TreeBuilder.h,
    // xmldom/ElementPaths.h) and the streamed text (xmldom/StreamedText.h)
    // reach the node structures directly.
    friend class NodeView;
    friend class StreamedText;
    friend class TreeBuilder;
    friend class ElementPaths;
};

class KESTWICK_API Element : public Node {
public:
    Element() = default;

    std::string tagName() const { return nodeName(); }
    std::optional<std::string> getAttribute(std::string_view name) const;
    // Sets (adds or overwrites) an attribute; the name must be an XML name.
    void setAttribute(std::string_view name, std::string_view value) const;
    Node getAttributeNode(std::string_view name) const;
    void removeAttribute(std::string_view name) const;

private:
    using Node::Node;
    friend class Node;
};

class KESTWICK_API NodeList {
public:
    NodeList() = default;
    std::size_t length() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    Node item(std::size_t index) const;  // 0-based; nothing past the end
    std::vector<Node>::const_iterator begin() const { return nodes_.begin(); }
    std::vector<Node>::const_iterator end() const { return nodes_.end(); }

private:
    explicit NodeList(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}
    std::vector<Node> nodes_;
    friend class Node;
};

class KESTWICK_API Document : public Node {
public:
    // A new, empty document.
    static Document create();
    // Parses XML text in the encoding it declares (UTF-8 when it declares
    // none); malformed text and bytes that are no text of the encoding throw.
    static Document parse(std::string_view xmlText);
    // Parses a regular file; a file that cannot be read throws with the reason.
    static Document load(const std::string& path);

    // The document element, nothing while there is none.
    Element documentElement() const;

    // The document's text as a file holds it, handed to the sink in blocks
    // (a large document's text is never held whole beside its tree): UTF-8,
    // with a declaration unless left out, without indentation or, indented,
    // one element a line. Throws 91 for a document without document element.
    void writeText(const std::function<void(std::string_view)>& sink, TextForm form = {}) const;

    // Writes the text to a new file beside the path and renames it over the path; a document without
    // document element, or a failure to write, throws and leaves the old
    // file as it was.
    void save(const std::string& path) const;

private:
    using Node::Node;
    friend class Node;
};

}  // namespace kestwick::xmldom
