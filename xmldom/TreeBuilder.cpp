#include "xmldom/TreeBuilder.h"

#include <algorithm>
#include <cstring>

#include <kestwick/base/Error.h>
#include "xmldom/PugiNodes.h"

namespace kestwick::xmldom {

namespace {

// What the written text needs to come back as it was given: its escapes
// read, and texts of blanks kept (no blanks stand between the elements).
// No line-end conversion: a text has no control characters.
constexpr unsigned kParseFlags = pugi::parse_escapes | pugi::parse_ws_pcdata;

}  // namespace

TreeBuilder::TreeBuilder(const Element& start) : doc_(start.doc_), start_(start.requireNode()) {}

void TreeBuilder::grow(std::size_t bytes) {
    const std::size_t capacity = std::max({size_ + bytes, 2 * capacity_, kTextBlockBytes + kTextBlockBytes / 2});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), text_.get(), size_);
    text_ = std::move(grown);
    capacity_ = capacity;
}

char* TreeBuilder::openElement(std::string_view name, std::size_t extra) {
    closeStartTag();
    openStarts_.push_back(openBytes_);
    // Written in place: the buffer only grows.
    if (openNames_.size() - openBytes_ < name.size()) openNames_.resize(2 * (openBytes_ + name.size()));
    detail::Put(openNames_.data() + openBytes_, name);
    openBytes_ += name.size();
    char* out = room(name.size() + 1 + extra);
    *out++ = '<';
    startTagOpen_ = true;
    return detail::Put(out, name);
}

void TreeBuilder::descend(std::string_view name) {
    size_ = static_cast<std::size_t>(openElement(name, 0) - text_.get());
}

void TreeBuilder::descend(std::string_view name, std::string_view attribute, std::string_view value) {
    char* out = openElement(name, attributeRoom(attribute, value));
    size_ = static_cast<std::size_t>(putAttribute(out, attribute, value) - text_.get());
}

char* TreeBuilder::putAttribute(char* out, std::string_view name, std::string_view value) {
    *out++ = ' ';
    out = detail::Put(out, name);
    *out++ = '=';
    *out++ = '"';
    out = detail::PutEscaped(out, value);
    *out++ = '"';
    return out;
}

void TreeBuilder::addAttribute(std::string_view name, std::string_view value) {
    if (!startTagOpen_) ThrowError(err::kInvalidArgument, "Attribut nach dem Inhalt des Elements");
    size_ = static_cast<std::size_t>(putAttribute(room(attributeRoom(name, value)), name, value) - text_.get());
}

// The start element has no parent here: climbing from it does nothing.
void TreeBuilder::up() {
    if (openStarts_.empty()) return;
    const std::size_t start = openStarts_.back();
    if (startTagOpen_) {
        append("/>");
        startTagOpen_ = false;
    } else {
        const std::string_view name(openNames_.data() + start, openBytes_ - start);
        char* out = room(name.size() + 3);
        *out++ = '<';
        *out++ = '/';
        out = detail::Put(out, name);
        *out++ = '>';
        size_ = static_cast<std::size_t>(out - text_.get());
    }
    openBytes_ = start;
    openStarts_.pop_back();
    if (openStarts_.empty()) handOverWhenComplete();
}

void TreeBuilder::finish() {
    while (!openStarts_.empty()) up();
    if (size_ > 0) handOver();
}

bool TreeBuilder::takeAdded() {
    const bool added = added_;
    added_ = false;
    return added;
}

void TreeBuilder::endStartTag() {
    append(">");
    startTagOpen_ = false;
}

void TreeBuilder::append(std::string_view bytes) {
    size_ = static_cast<std::size_t>(detail::Put(room(bytes.size()), bytes) - text_.get());
}

// A run of complete elements is parsed once it fills a block: each parse
// keeps its text until the document goes, and fewer of them cost less.
void TreeBuilder::handOverWhenComplete() {
    if (size_ >= kTextBlockBytes) handOver();
}

// The text is dropped whether or not its parse succeeds, so that a second
// finish after a failure cannot append its elements twice.
void TreeBuilder::handOver() {
    ++doc_->structureChanges;
    const pugi::xml_parse_result result =
        Pugi(start_).append_buffer(text_.get(), size_, kParseFlags, pugi::encoding_utf8);
    size_ = 0;
    if (result.status == pugi::status_out_of_memory) ThrowError(err::kOutOfMemory);
    if (!result) ThrowError(err::kInvalidArgument, std::string("Ungültiger XML-Text: ") + result.description());
    added_ = true;
}

}  // namespace kestwick::xmldom
