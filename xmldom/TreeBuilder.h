// Builds a tree under an element at speed, for readers of whole files. The
// elements are written as XML text, and each completed run of them is
// handed to pugixml's parser, which makes nodes faster than appending them
// one by one: their names and texts stay in the parsed text, nothing is
// copied per node.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kestwick/xmldom/XmlDom.h>

namespace kestwick::xmldom {

namespace detail {

// Only "&" and "<" begin markup in a text; an attribute's value also ends
// at its quote, which is escaped in texts too (it makes no difference to
// them). The longest escape is "&quot;".
inline constexpr std::size_t kMaxEscapeBytes = 6;
inline constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    escaped['&'] = escaped['<'] = escaped['"'] = true;
    return escaped;
}();

inline std::string_view EscapeOf(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return "&quot;";
    }
}

// Names and most texts are short: copied without a call, by two copies of
// a fixed size that overlap.
[[gnu::always_inline]] inline char* Put(char* out, std::string_view bytes) {
    const char* in = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
    } else if (size < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + size - 4, in + size - 4, 4);
    } else if (size <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + size - 8, in + size - 8, 8);
    } else {
        std::memcpy(out, in, size);
    }
    return out + size;
}

// Writes the text with its markup characters escaped; the room for it is
// there.
[[gnu::always_inline]] inline char* PutEscaped(char* out, std::string_view text) {
    for (const char c : text) {
        if (kEscaped[static_cast<unsigned char>(c)]) {
            out = Put(out, EscapeOf(c));
        } else {
            *out++ = c;
        }
    }
    return out;
}

}  // namespace detail

// The names it is given must have passed IsXmlName (xmldom/XmlName.h); the
// caller checks a name once and reuses it. Texts are any UTF-8 without
// control characters. What is written reaches the document when every
// element opened before it is closed again and a block of text has
// gathered, and at finish(). Keeps its document alive. An allocation
// failure throws (Error 7 from the document's parse, std::bad_alloc from
// the builder's own text); the document keeps what reached it before.
class TreeBuilder {
public:
    // Starts at the element, which becomes current; a nothing handle throws
    // Error 91.
    explicit TreeBuilder(const Element& start);

    // Appends an element to the current one and makes it current.
    void descend(std::string_view name);
    // The same with an attribute, its start tag written in one piece.
    void descend(std::string_view name, std::string_view attribute, std::string_view value);
    // Appends an element with the text (none when empty) to the current one.
    // A caller that knows the text has no "&", "<" or '"' says so (plain),
    // which spares looking for them. Inline: a reader appends one for most
    // lines.
    [[gnu::always_inline]] void appendTextElement(std::string_view name, std::string_view text, bool plain = false) {
        closeStartTag();
        char* out = room(2 * name.size() + 5 + detail::kMaxEscapeBytes * text.size());
        *out++ = '<';
        out = detail::Put(out, name);
        if (text.empty()) {
            *out++ = '/';
            *out++ = '>';
        } else {
            *out++ = '>';
            out = plain ? detail::Put(out, text) : detail::PutEscaped(out, text);
            *out++ = '<';
            *out++ = '/';
            out = detail::Put(out, name);
            *out++ = '>';
        }
        size_ = static_cast<std::size_t>(out - text_.get());
        if (openStarts_.empty()) handOverWhenComplete();
    }
    // Sets an attribute of the element appended last by descend, before
    // anything is appended to it; it must not have that attribute yet.
    void addAttribute(std::string_view name, std::string_view value);
    // Makes the current element's parent current.
    void up();
    // Closes the elements still open and hands everything written to the
    // document; the start element is current again. Also after a failure:
    // what was written before it reaches the document.
    void finish();
    // Whether elements reached the document since the last takeAdded(),
    // which resets it.
    bool added() const { return added_; }
    bool takeAdded();

private:
    // Room for at least the bytes after what is written; the caller writes
    // at most that many and sets size_ past them.
    char* room(std::size_t bytes) {
        if (capacity_ - size_ < bytes) grow(bytes);
        return text_.get() + size_;
    }
    void grow(std::size_t bytes);
    // Opens the element, "<" and its name written, with room for extra
    // bytes after them; gives where they go.
    [[gnu::always_inline]] inline char* openElement(std::string_view name, std::size_t extra);
    [[gnu::always_inline]] static inline char* putAttribute(char* out, std::string_view name, std::string_view value);
    static std::size_t attributeRoom(std::string_view name, std::string_view value) {
        return name.size() + 4 + detail::kMaxEscapeBytes * value.size();
    }
    void closeStartTag() {
        if (startTagOpen_) endStartTag();
    }
    void endStartTag();
    void append(std::string_view bytes);
    void handOverWhenComplete();
    void handOver();

    std::shared_ptr<DocumentData> doc_;
    pugi::xml_node_struct* start_ = nullptr;
    // The text written, not yet in the document: written through pointers,
    // a few stores per element, rather than appended piece by piece.
    std::unique_ptr<char[]> text_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // The names of the open elements, outermost first, one after the other
    // in the first openBytes_ of the buffer, and where each begins.
    std::string openNames_;
    std::size_t openBytes_ = 0;
    std::vector<std::size_t> openStarts_;
    bool startTagOpen_ = false;  // the last descend's tag still takes attributes
    bool added_ = false;
};

}  // namespace kestwick::xmldom
