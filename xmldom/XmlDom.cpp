/*
 * Implements the owning handles over a pugixml document: each holds the shared document, a raw
 * node pointer and, for an attribute, the attribute's pointer beside its element's. Operations
 * that need a node get it from requireNode, which throws for a nothing handle, and changes to
 * nodes or attributes raise structureChanges so that indexes can tell they are stale. Loading
 * decodes the bytes, checks character references, parses and then checks the number of top-level
 * elements. Saving refuses a document without an element and streams the text in blocks, replacing
 * the file only after the last one.
 */
#include <kestwick/xmldom/XmlDom.h>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <kestwick/base/Error.h>
#include <pugixml.hpp>
#include "base/Files.h"
#include "xmldom/PugiNodes.h"
#include "xmldom/XmlCharacterReferences.h"
#include "xmldom/XmlEncoding.h"
#include "xmldom/XmlName.h"

namespace kestwick::xmldom {

std::string XmlText(pugi::xml_node node) {
    std::string text;
    StringWriter writer(text);
    node.print(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return text;
}

// One running total per thread, never reset here: a caller measures an operation by the difference
// of two readings.
thread_local std::uint64_t nodesVisited = 0;

void Visited(std::uint64_t count) { nodesVisited += count; }

std::uint64_t NodesVisited() { return nodesVisited; }

void AppendTextBelow(pugi::xml_node root, std::string& out, std::string_view skipped) {
    pugi::xml_node node = root.first_child();
    // Most elements hold one text and nothing else: no walk for them.
    if (node && !node.next_sibling() && (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)) {
        out += node.value();
        Visited();
        return;
    }
    std::uint64_t visited = 0;
    while (node) {
        ++visited;
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
        // A skipped element is not entered, but the walk goes on with its next sibling. Its name
        // is compared only when there is something below it.
        if (node.type() == pugi::node_element && node.first_child() && (skipped.empty() || skipped != node.name())) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && node.parent() != root) node = node.parent();
        // The climb stops at a node with a next sibling or at a child of root. In the second case
        // this gives nothing and ends the walk, so root's own siblings are never reached.
        node = node.next_sibling();
    }
    Visited(visited);
}

namespace {

// Hands the text pugixml writes to a file's sink in blocks.
class BlockWriter final : public pugi::xml_writer {
public:
    // The sink is held by reference and must outlive the writer.
    explicit BlockWriter(const std::function<void(std::string_view)>& sink) : sink_(sink) {
        block_.reserve(kTextBlockBytes);
    }
    void write(const void* data, size_t size) override {
        block_.append(static_cast<const char*>(data), size);
        // The block goes out only after the whole piece is appended, so a block can be larger than
        // kTextBlockBytes.
        if (block_.size() >= kTextBlockBytes) Flush();
    }
    // The destructor does not flush: whoever uses the writer must call this once at the end, or
    // the last part of the text is lost.
    void Flush() {
        sink_(block_);
        block_.clear();
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::string block_;
};

// A value of blanks only (<TC_TP2> </TC_TP2>) is data and must survive a
// load; the blanks of indentation between elements are dropped.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

[[noreturn]] void Refuse(const std::string& what) { ThrowError(err::kInvalidArgument, what); }

void RequireName(std::string_view name) {
    if (!IsXmlName(name)) Refuse("Ungültiger XML-Name: '" + std::string(name) + "'");
}

// Hashes the cache's keys and the texts looked up alike, so that a look-up
// copies no text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Compiled XPath queries of the thread, by text. Tool-data code evaluates
// the same handful of paths over and over.
const pugi::xpath_query& CompiledQuery(std::string_view xpath) {
    // Each thread compiles its own queries, so the map needs no lock. The reference handed out
    // holds until a later call on the same thread empties the cache, so callers use it at once and
    // do not keep it.
    thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>, TextHash, std::equal_to<>> cache;
    constexpr std::size_t kMaxCached = 256;
    if (auto it = cache.find(xpath); it != cache.end()) return *it->second;
    std::string key(xpath);
    std::unique_ptr<pugi::xpath_query> query;
    try {
        query = std::make_unique<pugi::xpath_query>(key.c_str());
    } catch (const pugi::xpath_exception& e) {
        Refuse("Ungültiger XPath-Ausdruck '" + key + "': " + e.what());
    }
    // An expression such as "count(//a)" compiles but gives a number, which cannot become handles.
    // It is refused before it is cached.
    if (query->return_type() != pugi::xpath_type_node_set) {
        Refuse("XPath-Ausdruck '" + key + "' wählt keine Knoten aus");
    }
    // A full cache is emptied as a whole rather than tracking which query was used last. This
    // comes after the compile, so an invalid expression does not cost the cached ones.
    if (cache.size() >= kMaxCached) cache.clear();
    return *cache.emplace(std::move(key), std::move(query)).first->second;
}

// Removes the children of a node, deepest first: pugixml removes a subtree
// recursively, so a deep one is taken apart from below.
void RemoveChildren(pugi::xml_node root) {
    // For root holding a(b(c)), the walk goes down to c, removes it, returns to b, which is now
    // childless, removes that, then a. Each removal thus concerns a node without children.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        pugi::xml_node parent = node.parent();
        parent.remove_child(node);
        // Back at root the walk takes its next child instead of root itself, which must stay. Any
        // other parent is visited again: it is entered if it still has children and removed if
        // not.
        node = parent == root ? root.first_child() : parent;
    }
}

// Climbs from node to the document; a node counts as its own ancestor here, so that appendChild
// also refuses to put a node into itself.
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

Node::Node(std::shared_ptr<DocumentData> doc, pugi::xml_node_struct* node, pugi::xml_attribute_struct* attr)
    : doc_(std::move(doc)), node_(node), attr_(attr) {}

// For an attribute's handle this is the element that has it, so methods that treat attributes
// differently must test attr_ themselves.
pugi::xml_node_struct* Node::requireNode() const {
    if (!doc_ || node_ == nullptr) ThrowError(err::kMissingObject);
    return node_;
}

NodeType Node::type() const {
    if (!doc_ || node_ == nullptr) return NodeType::Nothing;
    // Tested before the node's type, which would report the attribute as an element.
    if (attr_ != nullptr) return NodeType::Attribute;
    switch (Pugi(node_).type()) {
    case pugi::node_element: return NodeType::Element;
    case pugi::node_document: return NodeType::Document;
    case pugi::node_pcdata:
    case pugi::node_cdata: return NodeType::Text;
    default: return NodeType::Other;
    }
}

std::string Node::nodeName() const {
    pugi::xml_node node = Pugi(requireNode());
    if (attr_ != nullptr) return Pugi(attr_).name();
    switch (node.type()) {
    case pugi::node_document: return "#document";
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return node.name();
    }
}

// "a:b" gives "b" and "b" stays "b"; the "#" names that nodeName makes up for texts, comments and
// the document give "".
std::string Node::baseName() const {
    const std::string name = nodeName();
    if (name.starts_with('#')) return "";
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Node::text() const {
    pugi::xml_node node = Pugi(requireNode());
    if (attr_ != nullptr) return Pugi(attr_).value();
    if (node.type() == pugi::node_element || node.type() == pugi::node_document) {
        std::string out;
        AppendTextBelow(node, out);
        return out;
    }
    return node.value();
}

void Node::setText(std::string_view value) const {
    pugi::xml_node node = Pugi(requireNode());
    // pugixml needs a terminated string. The copy is also made before anything changes, so value
    // may point into the very text it replaces.
    const std::string text(value);
    if (attr_ != nullptr) {
        // Unlike a text changed in its own node, a new attribute value counts as a structure
        // change.
        ++doc_->structureChanges;
        Pugi(attr_).set_value(text.c_str());
        return;
    }
    pugi::xml_node target = node;
    if (target.type() != pugi::node_element) {
        // Texts and comments take the value directly; the document node has none and is refused.
        if (!target.set_value(text.c_str())) Refuse("Knoten hat keinen Text");
        return;
    }
    // A value element's one text takes the new text in place: pugixml keeps
    // its memory when the text fits, where removing the node and adding
    // another can free a page of the document and allocate a new one.
    pugi::xml_node first = target.first_child();
    // An empty text takes the longer way, so that the element ends without children instead of
    // with an empty text node. A CDATA section does too and is replaced by a plain text.
    if (!text.empty() && first.type() == pugi::node_pcdata && !first.next_sibling()) {
        if (!first.set_value(text.c_str())) ThrowError(err::kOutOfMemory);
        return;
    }
    ++doc_->structureChanges;
    RemoveChildren(target);
    // If the append fails, set_value on the empty handle fails as well, so one test covers both.
    if (!text.empty() && !target.append_child(pugi::node_pcdata).set_value(text.c_str())) {
        ThrowError(err::kOutOfMemory);
    }
}

std::string Node::xml() const {
    pugi::xml_node node = Pugi(requireNode());
    if (attr_ != nullptr) {
        // pugixml prints attributes only as part of an element: print
        // <a name="value"/> and keep the attribute.
        pugi::xml_document scratch;
        scratch.append_child("a").append_copy(Pugi(attr_));
        const std::string element = XmlText(scratch.first_child());
        // Drops "<a " in front and "/>" behind: of the 10 characters of <a k="v"/> it keeps 5 from
        // position 3, which are k="v".
        return element.substr(3, element.size() - 5);
    }
    return XmlText(node);
}

Node Node::parentNode() const {
    pugi::xml_node node = Pugi(requireNode());
    Visited();
    // An attribute has no parent, child or sibling, although its handle knows its element; without
    // this test the steps would start from that element.
    if (attr_ != nullptr) return {};
    return Node(doc_, node.parent().internal_object());
}

Node Node::firstChild() const {
    pugi::xml_node node = Pugi(requireNode());
    Visited();
    if (attr_ != nullptr) return {};
    return Node(doc_, node.first_child().internal_object());
}

Node Node::nextSibling() const {
    pugi::xml_node node = Pugi(requireNode());
    Visited();
    if (attr_ != nullptr) return {};
    return Node(doc_, node.next_sibling().internal_object());
}

// The list is a snapshot: children appended later do not show up in it, and each entry shares
// ownership of the document.
NodeList Node::childNodes() const {
    pugi::xml_node node = Pugi(requireNode());
    std::vector<Node> nodes;
    if (attr_ == nullptr) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            nodes.push_back(Node(doc_, child.internal_object()));
        }
    }
    Visited(nodes.size());
    return NodeList(std::move(nodes));
}

Document Node::ownerDocument() const {
    requireNode();
    return Document(doc_, doc_->doc.internal_object());
}

Node Node::selectSingleNode(std::string_view xpath) const {
    pugi::xml_node node = Pugi(requireNode());
    const pugi::xpath_query& query = CompiledQuery(xpath);
    // An attribute does not lead back to its element in pugixml, so the context is given both.
    // Paths such as ".." depend on it.
    const pugi::xpath_node context = attr_ != nullptr ? pugi::xpath_node(Pugi(attr_), node) : pugi::xpath_node(node);
    const pugi::xpath_node found = query.evaluate_node(context);
    if (!found) return {};
    if (found.attribute()) return Node(doc_, found.parent().internal_object(), found.attribute().internal_object());
    return Node(doc_, found.node().internal_object());
}

NodeList Node::selectNodes(std::string_view xpath) const {
    pugi::xml_node node = Pugi(requireNode());
    const pugi::xpath_query& query = CompiledQuery(xpath);
    const pugi::xpath_node context = attr_ != nullptr ? pugi::xpath_node(Pugi(attr_), node) : pugi::xpath_node(node);
    pugi::xpath_node_set found = query.evaluate_node_set(context);
    // pugixml does not promise document order for a result set, so it is sorted before the handles
    // are made.
    found.sort();
    Visited(found.size());
    std::vector<Node> nodes;
    nodes.reserve(found.size());
    for (const pugi::xpath_node& item : found) {
        nodes.push_back(item.attribute()
                            ? Node(doc_, item.parent().internal_object(), item.attribute().internal_object())
                            : Node(doc_, item.node().internal_object()));
    }
    return NodeList(std::move(nodes));
}

Element Node::appendElement(std::string_view name) const {
    pugi::xml_node node = Pugi(requireNode());
    if (attr_ != nullptr || (node.type() != pugi::node_element && node.type() != pugi::node_document)) {
        Refuse("Knoten kann keine Elemente aufnehmen");
    }
    RequireName(name);
    // Comments and processing instructions may stand beside the document element, but a second
    // element may not.
    if (node.type() == pugi::node_document && HasElementChild(node)) {
        Refuse("Das Dokument hat bereits ein Dokumentelement");
    }
    const std::string copy(name);
    // Raised after all checks, so a refused call leaves both the tree and the count as they were.
    ++doc_->structureChanges;
    const pugi::xml_node element = node.append_child(copy.c_str());
    if (!element) ThrowError(err::kOutOfMemory);
    return Element(doc_, element.internal_object());
}

Node Node::appendChild(const Node& child) const {
    pugi::xml_node node = Pugi(requireNode());
    const pugi::xml_node moved = Pugi(child.requireNode());
    // Nodes live in their document's memory, so a move works only within one document.
    if (child.doc_ != doc_) Refuse("Knoten gehört zu einem anderen Dokument");
    // Moving a node below itself would cut it off from the document and close a ring of parents.
    if (attr_ != nullptr || child.attr_ != nullptr || IsAncestorOrSelf(moved, node))
        Refuse("Knoten kann dort nicht eingefügt werden");
    // The last condition lets the document element itself be moved to the end of its own document,
    // which adds no second one.
    if (node.type() == pugi::node_document && moved.type() == pugi::node_element && HasElementChild(node) &&
        moved.parent() != node) {
        Refuse("Das Dokument hat bereits ein Dokumentelement");
    }
    ++doc_->structureChanges;
    // The node itself is relinked, not copied, so handles and views of it stay valid.
    const pugi::xml_node result = node.append_move(moved);
    if (!result) Refuse("Knoten kann dort nicht eingefügt werden");
    return Node(doc_, result.internal_object());
}

Element Node::asElement() const { return isElement() ? Element(doc_, node_) : Element(); }

bool operator==(const Node& a, const Node& b) { return a.doc_ == b.doc_ && a.node_ == b.node_ && a.attr_ == b.attr_; }

// nullopt means that the attribute is missing; one that is present but empty gives "".
std::optional<std::string> Element::getAttribute(std::string_view name) const {
    Visited();
    const std::string key(name);
    const pugi::xml_attribute attr = Pugi(requireNode()).attribute(key.c_str());
    if (!attr) return std::nullopt;
    return std::string(attr.value());
}

void Element::setAttribute(std::string_view name, std::string_view value) const {
    pugi::xml_node node = Pugi(requireNode());
    RequireName(name);
    const std::string key(name);
    pugi::xml_attribute attr = node.attribute(key.c_str());
    ++doc_->structureChanges;
    // An existing attribute keeps its place and only its value changes; a new one goes to the end.
    // If the append fails, set_value below fails too and reports the lack of memory.
    if (!attr) attr = node.append_attribute(key.c_str());
    if (!attr.set_value(std::string(value).c_str())) ThrowError(err::kOutOfMemory);
}

Node Element::getAttributeNode(std::string_view name) const {
    const std::string key(name);
    pugi::xml_node node = Pugi(requireNode());
    const pugi::xml_attribute attr = node.attribute(key.c_str());
    return attr ? Node(doc_, node_, attr.internal_object()) : Node();
}

void Element::removeAttribute(std::string_view name) const {
    const std::string key(name);
    pugi::xml_node node = Pugi(requireNode());
    // Raised even when there is no such attribute to remove; an index is then rebuilt without
    // need, but never kept when stale.
    ++doc_->structureChanges;
    node.remove_attribute(key.c_str());
}

// An index past the end gives a nothing handle rather than an error.
Node NodeList::item(std::size_t index) const { return index < nodes_.size() ? nodes_[index] : Node(); }

Document Document::create() {
    auto data = std::make_shared<DocumentData>();
    // Read before data is moved from: as arguments of one call the two could be evaluated in
    // either order.
    pugi::xml_node_struct* root = data->doc.internal_object();
    return Document(std::move(data), root);
}

namespace {
void CheckLoaded(const pugi::xml_parse_result& result, const pugi::xml_document& doc) {
    // Memory running out is no fault of the text.
    if (result.status == pugi::status_out_of_memory) ThrowError(err::kOutOfMemory);
    if (!result) Refuse(std::string("XML-Text fehlerhaft: ") + result.description());
    // pugixml accepts several elements side by side at the top level, which XML does not allow, so
    // they are counted here. A text without any has already failed in result.
    int elements = 0;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) ++elements;
    }
    if (elements > 1) Refuse("XML-Text hat mehr als ein Dokumentelement");
}
}  // namespace

Document Document::parse(std::string_view xmlText) {
    Document document = create();
    // Must live until the text is loaded, since text may be a view into it. pugixml makes its own
    // copy in load_buffer, so neither is needed afterwards.
    std::string decoded;
    const std::string_view text = DecodeXmlInput(xmlText, decoded);
    // Comes after decoding, because the check reads UTF-8, and before parsing, because the parser
    // would already have replaced the references.
    CheckCharacterReferences(text);
    pugi::xml_document& doc = document.doc_->doc;
    CheckLoaded(doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8), doc);
    return document;
}

Document Document::load(const std::string& path) {
    std::string bytes;
    try {
        bytes = files::ReadAll(path);
    } catch (const Error& failure) {
        ThrowError(failure.number, "Datei nicht lesbar: " + path + " (" + failure.description + ")");
    }
    // Outside the try block, so that a fault in the XML is not reported as an unreadable file.
    return parse(bytes);
}

Element Document::documentElement() const {
    pugi::xml_node node = Pugi(requireNode());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) return Element(doc_, child.internal_object());
    }
    return {};
}

void Document::writeText(const std::function<void(std::string_view)>& sink, TextForm form) const {
    // A document without element holds nothing worth a file, and writing
    // one would replace whatever file stands under that name.
    if (!documentElement()) ThrowError(err::kMissingObject, "Dokument ohne Dokumentelement");
    unsigned flags = form.indented ? pugi::format_indent : pugi::format_raw;
    if (!form.declaration) flags |= pugi::format_no_declaration;
    BlockWriter writer(sink);
    doc_->doc.save(writer, "  ", flags, pugi::encoding_utf8);
    // Hands over what remains below a full block; a small document reaches the sink only here.
    writer.Flush();
}

void Document::save(const std::string& path) const {
    // writeText checks this too, but here it happens before the file is touched, and the message
    // can name the path.
    if (!documentElement()) ThrowError(err::kMissingObject, "Dokument ohne Dokumentelement: " + path);
    // Streamed into the file in blocks: a large document's text is never
    // held whole beside its tree.
    try {
        files::NewFile file(path);
        writeText([&file](std::string_view piece) { file.Write(piece); });
        // Reached only when every block was written: an error from the sink or the document leaves
        // the try block before it.
        file.Replace();
    } catch (const Error& failure) {
        // The error number is kept, so callers can still tell the causes apart; only the text
        // gains the path.
        ThrowError(failure.number, "Datei kann nicht geschrieben werden: " + path + " (" + failure.description + ")");
    }
}

}  // namespace kestwick::xmldom
