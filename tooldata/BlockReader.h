// Reads an ASCII tool-data file line by line, a block at a time: owns the
// open file and closes it in one place. Lines end with LF; CR bytes are
// dropped, a TAB becomes a blank and the rest is read as Windows-1252 into
// UTF-8. Bytes after the last LF are no line. A line longer than
// kMaxLineBytes is never held whole: it is reported as too long with its
// beginning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Files.h"

namespace kestwick {

class BlockReader {
public:
    static constexpr std::size_t kMaxLineBytes = std::size_t{1024} * 1024;

    enum class Result { Line, End, TooLong, Failed };

    // Opens a regular file of at most maxFileBytes (closing one still
    // open); throws Error with the reason when it cannot. A file that grows
    // past the limit while it is read fails the read.
    void Open(const std::string& path, std::uint64_t maxFileBytes);
    // Reads the bytes as a file's content, block by block as a file is
    // read; they must stay valid until the reading ends.
    void OpenBytes(std::string_view bytes);
    void Close() noexcept;

    // Reads the next line. Line() holds it until the next call: for TooLong
    // its beginning, for End and Failed what was read after the last LF.
    Result ReadLine();
    std::string_view Line() const { return line_; }
    // The unread bytes of the current block as the file has them, for a
    // caller that reads a line in place: it takes only lines without the
    // bytes the reading translates (CR, TAB, bytes above 0x7F). Empty at a
    // block's end.
    std::string_view UnreadBytes() const { return {block_.get() + blockPos_, blockEnd_ - blockPos_}; }
    // Takes lines at the start of UnreadBytes() as read: their count, the
    // bytes they take with their LFs, and the last of them (a view into
    // UnreadBytes(), without its LF).
    void TakeLines(std::size_t lines, std::size_t bytes, std::string_view last) {
        line_ = last;
        blockPos_ += bytes;
        lineNumber_ += lines;
    }
    // The 1-based number of the line read last.
    std::size_t LineNumber() const { return lineNumber_; }
    // Why the last read failed.
    const std::string& FailureReason() const { return failureReason_; }

private:
    bool ReadBlock();

    files::ReadableFile file_;
    // The bytes not read yet, when they were given rather than a file.
    std::optional<std::string_view> bytes_;
    std::unique_ptr<char[]> block_;
    std::size_t blockPos_ = 0;
    std::size_t blockEnd_ = 0;
    // The line lies in the block when it needs no translation and does not
    // cross the block's end, otherwise in lineCopy_.
    std::string lineCopy_;
    std::string_view line_;
    std::size_t lineNumber_ = 0;
    std::string failureReason_;
};

}  // namespace kestwick
