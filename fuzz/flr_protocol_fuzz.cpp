// Fuzz target of flr-server's protocol: any bytes as what a connection
// sends. The first byte says whether the server wants a secret and how the
// rest is cut into receives. Every command line that parses must read back
// the same from the line the client would write; every reply must be one
// line within the limit that the client can read.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzWorkspace.h"
#include "sim/flr/FlrProtocol.h"
#include "sim/flr/FlrSession.h"
#include "sim/flr/HostComputer.h"
#include "sim/flr/SampleTools.h"

namespace {

using namespace kestwick;

// A host computer of its own for each input (it records every poke), on
// the one tool store of the run.
sim::HostComputer NewComputer() {
    const std::string folder = fuzz::Work().folder;
    sim::HostComputer computer({folder + "/tools", folder + "/exchange", 1});
    static const bool stored = (sim::StoreSampleTools(computer), true);
    (void)stored;
    return computer;
}

void CheckLine(std::string_view line) {
    std::string error;
    const std::optional<sim::FlrCommand> command = sim::ParseCommand(line, error);
    if (!command) return;
    const std::optional<std::string> written = sim::FormatCommand(*command);
    if (!written) {
        // Only a topic and item may be missing from a token line.
        if (command->kind != sim::FlrCommand::Kind::Token) std::abort();
        return;
    }
    const std::optional<sim::FlrCommand> again = sim::ParseCommand(*written, error);
    if (!again || again->kind != command->kind || again->topic != command->topic || again->item != command->item ||
        again->value != command->value) {
        std::abort();
    }
}

void CheckReplies(std::string_view out) {
    while (!out.empty()) {
        const std::size_t lf = out.find('\n');
        if (lf == std::string_view::npos || lf > sim::kMaxLineLength) std::abort();
        if (!sim::ParseReply(out.substr(0, lf))) std::abort();
        out.remove_prefix(lf + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool withToken = (data[0] & 1) != 0;
    const std::size_t chunk = 1 + (data[0] >> 1);

    std::size_t begin = 0;
    while (begin <= input.size()) {
        const std::size_t lf = input.find('\n', begin);
        CheckLine(input.substr(begin, lf == std::string_view::npos ? std::string_view::npos : lf - begin));
        if (lf == std::string_view::npos) break;
        begin = lf + 1;
    }

    sim::HostComputer computer = NewComputer();
    sim::FlrSession session(computer, withToken ? "fuzz-secret" : "");
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        if (!session.Receive(input.substr(at, chunk), out)) break;
    }
    CheckReplies(out);
    fuzz::Work().EndInput();
    return 0;
}
