#include "xmldom/XmlDom.h"

#include <sstream>
#include <unordered_map>

#include "base/Error.h"

namespace kestwick::xmldom {

struct DocumentData {
    pugi::xml_document doc;
};

namespace {

// A value of blanks only (<TC_TP2> </TC_TP2>) is data and must survive a
// load; the blanks of indentation between elements are dropped.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;
constexpr unsigned kRawFormat = pugi::format_raw | pugi::format_no_declaration;

[[noreturn]] void Refuse(const std::string& what) { ThrowError(err::kInvalidArgument, what); }

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void RequireName(std::string_view name) {
    if (!IsXmlName(name)) Refuse("Ungültiger XML-Name: '" + std::string(name) + "'");
}

// Compiled XPath queries of the thread, by text. Tool-data code evaluates
// the same handful of paths over and over.
const pugi::xpath_query& CompiledQuery(std::string_view xpath) {
    thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>> cache;
    constexpr std::size_t kMaxCached = 256;
    std::string key(xpath);
    if (auto it = cache.find(key); it != cache.end()) return *it->second;
    std::unique_ptr<pugi::xpath_query> query;
    try {
        query = std::make_unique<pugi::xpath_query>(key.c_str());
    } catch (const pugi::xpath_exception& e) {
        Refuse("Ungültiger XPath-Ausdruck '" + key + "': " + e.what());
    }
    if (query->return_type() != pugi::xpath_type_node_set) {
        Refuse("XPath-Ausdruck '" + key + "' wählt keine Knoten aus");
    }
    if (cache.size() >= kMaxCached) cache.clear();
    return *cache.emplace(std::move(key), std::move(query)).first->second;
}

void AppendText(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata: out += child.value(); break;
        case pugi::node_element: AppendText(child, out); break;
        default: break;
        }
    }
}

bool IsAncestorOrSelf(pugi::xml_node candidate, pugi::xml_node node) {
    for (; node; node = node.parent()) {
        if (node == candidate) return true;
    }
    return false;
}

bool HasElementChild(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return true;
    }
    return false;
}

}  // namespace

bool IsXmlName(std::string_view name) {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

Node::Node(std::shared_ptr<DocumentData> doc, pugi::xml_node node, pugi::xml_attribute attr)
    : doc_(std::move(doc)), node_(node), attr_(attr) {}

pugi::xml_node Node::requireNode() const {
    if (!doc_ || !node_) ThrowError(err::kMissingObject);
    return node_;
}

NodeType Node::type() const {
    if (!doc_ || !node_) return NodeType::Nothing;
    if (attr_) return NodeType::Attribute;
    switch (node_.type()) {
    case pugi::node_element: return NodeType::Element;
    case pugi::node_document: return NodeType::Document;
    case pugi::node_pcdata:
    case pugi::node_cdata: return NodeType::Text;
    default: return NodeType::Other;
    }
}

std::string Node::nodeName() const {
    pugi::xml_node node = requireNode();
    if (attr_) return attr_.name();
    switch (node.type()) {
    case pugi::node_document: return "#document";
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return node.name();
    }
}

std::string Node::baseName() const {
    const std::string name = nodeName();
    if (name.starts_with('#')) return "";
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Node::text() const {
    pugi::xml_node node = requireNode();
    if (attr_) return attr_.value();
    if (node.type() == pugi::node_element || node.type() == pugi::node_document) {
        std::string out;
        AppendText(node, out);
        return out;
    }
    return node.value();
}

void Node::setText(std::string_view value) const {
    pugi::xml_node node = requireNode();
    const std::string text(value);
    if (attr_) {
        pugi::xml_attribute attr = attr_;
        attr.set_value(text.c_str());
        return;
    }
    if (node.type() != pugi::node_element) {
        if (!node.set_value(text.c_str())) Refuse("Knoten hat keinen Text");
        return;
    }
    while (pugi::xml_node child = node.first_child()) node.remove_child(child);
    if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::string Node::xml() const {
    pugi::xml_node node = requireNode();
    if (attr_) {
        // pugixml prints attributes only as part of an element: print
        // <a name="value"/> and keep the attribute.
        pugi::xml_document scratch;
        scratch.append_child("a").append_copy(attr_);
        std::ostringstream out;
        scratch.first_child().print(out, "", kRawFormat);
        const std::string element = out.str();
        return element.substr(3, element.size() - 5);
    }
    std::ostringstream out;
    node.print(out, "", kRawFormat);
    return out.str();
}

Node Node::parentNode() const {
    pugi::xml_node node = requireNode();
    if (attr_) return {};
    return Node(doc_, node.parent());
}

Node Node::firstChild() const {
    pugi::xml_node node = requireNode();
    if (attr_) return {};
    return Node(doc_, node.first_child());
}

Node Node::nextSibling() const {
    pugi::xml_node node = requireNode();
    if (attr_) return {};
    return Node(doc_, node.next_sibling());
}

NodeList Node::childNodes() const {
    pugi::xml_node node = requireNode();
    std::vector<Node> nodes;
    if (!attr_) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            nodes.push_back(Node(doc_, child));
        }
    }
    return NodeList(std::move(nodes));
}

Document Node::ownerDocument() const {
    requireNode();
    return Document(doc_, doc_->doc);
}

Node Node::selectSingleNode(std::string_view xpath) const {
    pugi::xml_node node = requireNode();
    const pugi::xpath_query& query = CompiledQuery(xpath);
    const pugi::xpath_node context = attr_ ? pugi::xpath_node(attr_, node) : pugi::xpath_node(node);
    const pugi::xpath_node found = query.evaluate_node(context);
    if (!found) return {};
    if (found.attribute()) return Node(doc_, found.parent(), found.attribute());
    return Node(doc_, found.node());
}

NodeList Node::selectNodes(std::string_view xpath) const {
    pugi::xml_node node = requireNode();
    const pugi::xpath_query& query = CompiledQuery(xpath);
    const pugi::xpath_node context = attr_ ? pugi::xpath_node(attr_, node) : pugi::xpath_node(node);
    pugi::xpath_node_set found = query.evaluate_node_set(context);
    found.sort();
    std::vector<Node> nodes;
    nodes.reserve(found.size());
    for (const pugi::xpath_node& item : found) {
        nodes.push_back(item.attribute() ? Node(doc_, item.parent(), item.attribute()) : Node(doc_, item.node()));
    }
    return NodeList(std::move(nodes));
}

Element Node::appendElement(std::string_view name) const {
    pugi::xml_node node = requireNode();
    if (attr_ || (node.type() != pugi::node_element && node.type() != pugi::node_document)) {
        Refuse("Knoten kann keine Elemente aufnehmen");
    }
    RequireName(name);
    if (node.type() == pugi::node_document && HasElementChild(node)) {
        Refuse("Das Dokument hat bereits ein Dokumentelement");
    }
    const std::string copy(name);
    return Element(doc_, node.append_child(copy.c_str()));
}

Node Node::appendChild(const Node& child) const {
    pugi::xml_node node = requireNode();
    const pugi::xml_node moved = child.requireNode();
    if (child.doc_ != doc_) Refuse("Knoten gehört zu einem anderen Dokument");
    if (attr_ || child.attr_ || IsAncestorOrSelf(moved, node)) Refuse("Knoten kann dort nicht eingefügt werden");
    if (node.type() == pugi::node_document && moved.type() == pugi::node_element && HasElementChild(node) &&
        moved.parent() != node) {
        Refuse("Das Dokument hat bereits ein Dokumentelement");
    }
    const pugi::xml_node result = node.append_move(moved);
    if (!result) Refuse("Knoten kann dort nicht eingefügt werden");
    return Node(doc_, result);
}

Element Node::asElement() const { return isElement() ? Element(doc_, node_) : Element(); }

bool operator==(const Node& a, const Node& b) {
    return a.doc_ == b.doc_ && a.node_ == b.node_ && a.attr_ == b.attr_;
}

std::optional<std::string> Element::getAttribute(std::string_view name) const {
    const std::string key(name);
    const pugi::xml_attribute attr = requireNode().attribute(key.c_str());
    if (!attr) return std::nullopt;
    return std::string(attr.value());
}

void Element::setAttribute(std::string_view name, std::string_view value) const {
    pugi::xml_node node = requireNode();
    RequireName(name);
    const std::string key(name);
    pugi::xml_attribute attr = node.attribute(key.c_str());
    if (!attr) attr = node.append_attribute(key.c_str());
    attr.set_value(std::string(value).c_str());
}

Node Element::getAttributeNode(std::string_view name) const {
    const std::string key(name);
    pugi::xml_node node = requireNode();
    const pugi::xml_attribute attr = node.attribute(key.c_str());
    return attr ? Node(doc_, node, attr) : Node();
}

void Element::removeAttribute(std::string_view name) const {
    const std::string key(name);
    requireNode().remove_attribute(key.c_str());
}

Node NodeList::item(std::size_t index) const { return index < nodes_.size() ? nodes_[index] : Node(); }

Document Document::create() {
    auto data = std::make_shared<DocumentData>();
    pugi::xml_node root = data->doc;
    return Document(std::move(data), root);
}

namespace {
void CheckLoaded(const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
    if (!result) Refuse(std::string("XML-Text fehlerhaft: ") + result.description());
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) ++elements;
    }
    if (elements > 1) Refuse("XML-Text hat mehr als ein Dokumentelement");
}
}  // namespace

Document Document::parse(std::string_view xmlText) {
    Document document = create();
    pugi::xml_document& doc = document.doc_->doc;
    CheckLoaded(doc.load_buffer(xmlText.data(), xmlText.size(), kParseFlags, pugi::encoding_utf8), doc);
    return document;
}

Document Document::load(const std::string& path) {
    Document document = create();
    pugi::xml_document& doc = document.doc_->doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str(), kParseFlags, pugi::encoding_utf8);
    if (result.status == pugi::status_file_not_found) ThrowError(err::kFileNotFound, "Datei nicht gefunden: " + path);
    if (result.status == pugi::status_io_error) ThrowError(err::kPathFileAccess, "Datei nicht lesbar: " + path);
    CheckLoaded(result, doc);
    return document;
}

Element Document::documentElement() const {
    pugi::xml_node node = requireNode();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return Element(doc_, child);
    }
    return {};
}

void Document::save(const std::string& path) const {
    // A document without element holds nothing worth a file, and writing
    // one would replace whatever file stands under that name.
    if (!documentElement()) ThrowError(err::kMissingObject, "Dokument ohne Dokumentelement: " + path);
    if (!doc_->doc.save_file(path.c_str(), "", pugi::format_raw, pugi::encoding_utf8)) {
        ThrowError(err::kPathFileAccess, "Datei kann nicht geschrieben werden: " + path);
    }
}

pugi::xml_document& Document::pugiDocument() const {
    requireNode();
    return doc_->doc;
}

}  // namespace kestwick::xmldom
