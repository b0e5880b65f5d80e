#include "tooldata/BlockReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <kestwick/base/Error.h>
#include "base/Cp1252.h"

namespace kestwick {

namespace {

constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

// Byte values looked up in a table: the loops over every byte of a line
// then cost one load per byte instead of a chain of comparisons.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet ByteSetOf(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}

bool Contains(const ByteSet& set, char c) { return set[static_cast<unsigned char>(c)]; }

// Bytes a line cannot take as they are: CR, TAB and those beyond ASCII.
constexpr ByteSet kTranslatedBytes = [] {
    ByteSet set = ByteSetOf("\r\t");
    std::fill(set.begin() + 0x80, set.end(), true);
    return set;
}();

bool NeedsTranslation(std::string_view bytes) {
    bool needed = false;
    for (const char c : bytes) needed |= Contains(kTranslatedBytes, c);
    return needed;
}

// Appends the bytes of one line: CR dropped, TAB as a blank, the rest
// taken from Windows-1252.
void AppendLineBytes(std::string& line, std::string_view bytes) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\t') continue;
        cp1252::AppendAsUtf8(line, bytes.substr(begin, i - begin));
        if (bytes[i] == '\t') line += ' ';
        begin = i + 1;
    }
    cp1252::AppendAsUtf8(line, bytes.substr(begin));
}

}  // namespace

void BlockReader::Open(const std::string& path, std::uint64_t maxFileBytes) {
    Close();
    file_ = files::ReadableFile(path, {.maxBytes = maxFileBytes});
}

void BlockReader::OpenBytes(std::string_view bytes) {
    Close();
    bytes_ = bytes;
}

void BlockReader::Close() noexcept {
    file_.Close();
    bytes_.reset();
    blockPos_ = blockEnd_ = 0;
    lineNumber_ = 0;
}

// Reads the next block of the file: false at its end; throws on a failure.
bool BlockReader::ReadBlock() {
    if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlockSize);
    blockPos_ = blockEnd_ = 0;  // an empty block when the read fails
    if (bytes_) {
        blockEnd_ = std::min(kBlockSize, bytes_->size());
        std::copy_n(bytes_->data(), blockEnd_, block_.get());
        bytes_->remove_prefix(blockEnd_);
    } else {
        blockEnd_ = file_.Read(block_.get(), kBlockSize);
    }
    return blockEnd_ > 0;
}

// A read failure ends the file's reading for good: the scan stops on it.
// Without a line the line is what was read, in lineCopy_: the view must not
// keep pointing into the block of an earlier line.
BlockReader::Result BlockReader::ReadLine() {
    lineCopy_.clear();
    std::size_t lineBytes = 0;
    bool copied = false;
    ++lineNumber_;
    for (;;) {
        if (blockPos_ == blockEnd_) {
            bool more = false;
            try {
                more = ReadBlock();
            } catch (const Error& failure) {
                failureReason_ = failure.description;
                line_ = lineCopy_;
                return Result::Failed;
            }
            if (!more) {
                line_ = lineCopy_;
                return Result::End;
            }
        }
        const char* begin = block_.get() + blockPos_;
        const std::size_t available = blockEnd_ - blockPos_;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', available));
        const std::string_view bytes(begin, lf != nullptr ? static_cast<std::size_t>(lf - begin) : available);
        blockPos_ += bytes.size();
        if (lf != nullptr && !copied && !NeedsTranslation(bytes)) {
            ++blockPos_;
            line_ = bytes;
            return Result::Line;
        }
        lineBytes += bytes.size();
        if (lineBytes > kMaxLineBytes) {
            // The beginning is enough to name the line; the rest is never read.
            constexpr std::size_t kKept = 1024;
            if (lineCopy_.size() < kKept) AppendLineBytes(lineCopy_, bytes.substr(0, kKept));
            line_ = lineCopy_;
            return Result::TooLong;
        }
        AppendLineBytes(lineCopy_, bytes);
        copied = true;
        if (lf != nullptr) {
            ++blockPos_;
            line_ = lineCopy_;
            return Result::Line;
        }
    }
}

}  // namespace kestwick
