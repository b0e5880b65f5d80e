#include "tooldata/ToolTreeBuilder.h"

#include <array>
#include <charconv>

#include <kestwick/base/Error.h>
#include "base/Text.h"
#include "xmldom/XmlName.h"

namespace kestwick {

namespace {

void RequireXmlName(std::string_view name) {
    if (!xmldom::IsXmlName(name)) ThrowError(err::kInvalidArgument, "Ungültiger XML-Name: '" + std::string(name) + "'");
}

constexpr std::string_view kDataElem = "DataElem";
constexpr std::string_view kIndex = "Index";
constexpr std::size_t kMaxNumberDigits = 6;  // of an int16_t, with its sign

// Told apart by size and by the letter that differs from "$TC_MOP", the
// other name of that size in most files, before the whole comparison.
bool IsMagazinePlace(std::string_view name) {
    constexpr std::string_view kMagazinePlace = "$TC_MPP";
    constexpr std::size_t kDistinct = 5;
    return name.size() == kMagazinePlace.size() && text::ToUpperAscii(name[kDistinct]) == kMagazinePlace[kDistinct] &&
           text::EqualsIgnoringCase(name, kMagazinePlace);
}

}  // namespace

ToolTreeBuilder::ToolTreeBuilder(const xmldom::Element& toolList) : tree_(toolList) {}

void ToolTreeBuilder::AddText(std::string_view name, std::string_view text) {
    if (name != textName_) {
        RequireXmlName(name);
        textName_.assign(name);
    }
    tree_.appendTextElement(textName_, text);
}

void ToolTreeBuilder::AddVariable(const ParsedLine& line) {
    const std::string_view name = line.name;
    const int16_t first = line.first;
    const int16_t second = line.second;
    const bool sameName = name == std::string_view(nameBuffer_.data(), nameBytes_);
    // The previous name is never a magazine place's: those are not kept.
    if (!sameName && IsMagazinePlace(name)) return;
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

    if (first != lastFirst_ && first != -1) DescendIntoDataElem(first);
    if (second != lastSecond_ && second != -1) DescendIntoDataElem(second);
    const std::string_view group = name.substr(1);  // without the "$"
    // The group name is checked in place of the group's and the value
    // element's names: the digits the latter adds are name characters that
    // cannot begin a name, so all pass exactly when the group name does.
    // The previous assignment's name has passed already; nothing was
    // appended yet that the old order of checks would have kept out.
    // A group of plain bytes (letters, digits, "_") is an XML name exactly
    // when it begins with no digit.
    const bool plainGroup = !line.plainSubscripts.empty() && !group.empty() && !text::IsDigit(group.front());
    if (!sameName && !plainGroup) RequireGroupName(group);
    // The previous value element's name begins with the assignment's name
    // already when the name is the same.
    if (!sameName) {
        // Room for the name and the number's digits, kept from name to name.
        if (nameBuffer_.size() < name.size() + kMaxNumberDigits) nameBuffer_.resize(name.size() + kMaxNumberDigits);
        xmldom::detail::Put(nameBuffer_.data(), name);
        nameBytes_ = name.size();
    }
    if (!groupKept && first != -1) Descend(group);

    char* const nameEnd = nameBuffer_.data() + nameBytes_;
    const char* const elementEnd =
        line.number == -1 ? nameEnd : std::to_chars(nameEnd, nameEnd + kMaxNumberDigits, line.number).ptr;
    tree_.appendTextElement({nameBuffer_.data() + 1, elementEnd}, line.text);

    if (!sameName || first != lastFirst_ || second != lastSecond_) {
        continuation_.Set(name, first, second, line.plainSubscripts);
    }
    lastFirst_ = first;
    lastSecond_ = second;
}

// A continued line has the same name and subscripts as the previous
// assignment: nothing to climb or descend, the value element goes where the
// previous one went.
ToolTreeBuilder::Taken ToolTreeBuilder::AddLinesInPlace(std::string_view bytes, std::string_view separator,
                                                        std::string& scratch) {
    Taken taken;
    ContinuedAssignment continued;
    ParsedLine plain;
    // Views made from positions known to lie inside the bytes, without
    // substr's checks: this loop reads most lines of a file.
    for (;;) {
        const std::string_view rest(bytes.data() + taken.bytes, bytes.size() - taken.bytes);
        std::size_t length = 0;
        if (continuation_.Parse(rest, separator, scratch, continued)) {
            tree_.appendTextElement(continued.elementName, continued.text, continued.plainText);
            length = continued.length;
        } else if (ParsePlainLine(rest, separator, scratch, plain, length)) {
            if (plain.kind == LineKind::Assignment) {
                AddVariable(plain);
            } else {
                AddText(plain.name, plain.text);
            }
        } else {
            break;
        }
        taken.last = {rest.data(), length};
        taken.bytes += length + 1;
        ++taken.lines;
        if (tree_.added()) break;
    }
    return taken;
}

void ToolTreeBuilder::RequireGroupName(std::string_view group) {
    for (const std::string& checked : checkedGroups_) {
        if (checked == group && !checked.empty()) return;
    }
    RequireXmlName(group);
    checkedGroups_[nextChecked_].assign(group);
    nextChecked_ = (nextChecked_ + 1) % checkedGroups_.size();
}

void ToolTreeBuilder::Up() {
    tree_.up();
    --level_;
}

void ToolTreeBuilder::Descend(std::string_view name) {
    tree_.descend(name);
    ++level_;
}

void ToolTreeBuilder::DescendIntoDataElem(int16_t index) {
    std::array<char, 8> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), index).ptr;
    tree_.descend(kDataElem, kIndex, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    ++level_;
}

}  // namespace kestwick
