// Every road with the host computer or the file system failing for the
// whole road: refused pokes, failed jobs, a job never answered (held until
// the exchange's own time-out), a dropped connection, a reply naming no
// file, an exchange folder that cannot be written, names taken, a full
// disk. Each is undone before the later steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/Roads.h"

namespace kestwick::test {
namespace {

namespace fs = std::filesystem;

struct Fault {
    std::string name;
    std::function<void(ShiftScene&)> arm;
    std::function<void(ShiftScene&)> disarm;
};

std::string ExchangeFolder(const ShiftScene& s) { return s.computer->Options().exchangeFolder; }

// The names the export gives its files, each taken by a folder.
void TakeExportNames(const ShiftScene& s, bool take) {
    for (int n = 1; n <= 99; ++n) {
        const std::string digits = std::to_string(n);
        const fs::path name =
            fs::path(ExchangeFolder(s)) / ("Tool" + std::string(3 - digits.size(), '0') + digits + ".wzd");
        take ? fs::create_directory(name) : fs::remove(name);
    }
}

// Writes beyond the first byte of any file fail (EFBIG), as on a full disk.
void LimitFileSize(bool limit) {
    static rlimit saved{};
    if (limit) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit full = saved;
        full.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &full);
    } else {
        setrlimit(RLIMIT_FSIZE, &saved);
    }
}

std::vector<Fault> Faults() {
    const auto computer = [](auto change) { return [change](ShiftScene& s) { change(s.computer->Faults(), true); }; };
    const auto undo = [](auto change) { return [change](ShiftScene& s) { change(s.computer->Faults(), false); }; };
    const auto flag = [&](std::string name, bool sim::HostComputerFaults::*member) {
        const auto change = [member](sim::HostComputerFaults& faults, bool on) { faults.*member = on; };
        return Fault{std::move(name), computer(change), undo(change)};
    };
    return {
        flag("PokesRefused", &sim::HostComputerFaults::refusePokes),
        flag("JobsFailed", &sim::HostComputerFaults::failJobs),
        flag("NeverIdle", &sim::HostComputerFaults::neverIdle),
        flag("RequestsFailed", &sim::HostComputerFaults::failRequests),
        flag("ConnectionDropped", &sim::HostComputerFaults::dropConnection),
        flag("FilesMalformed", &sim::HostComputerFaults::malformedFiles),
        {"JobNeverAnswered", [](ShiftScene& s) { s.computer->SetBusyPolls(sim::HostComputer::kBusyForEver); },
         [](ShiftScene& s) { s.computer->SetBusyPolls(1); }},
        {"ReplyNamesAMissingFile",
         [](ShiftScene& s) { s.computer->Faults().rDataMReply = "0|26|T1,1|" + s.folder.Path() + "/missing.wzd"; },
         [](ShiftScene& s) { s.computer->Faults().rDataMReply.reset(); }},
        {"ExchangeFolderIsAFile",
         [](ShiftScene& s) {
             fs::remove_all(ExchangeFolder(s));
             s.folder.Write("exchange", "");
         },
         [](ShiftScene& s) {
             fs::remove(ExchangeFolder(s));
             fs::create_directory(ExchangeFolder(s));
         }},
        {"ExportNamesTaken", [](ShiftScene& s) { TakeExportNames(s, true); },
         [](ShiftScene& s) { TakeExportNames(s, false); }},
        {"DiskFull", [](ShiftScene&) { LimitFileSize(true); }, [](ShiftScene&) { LimitFileSize(false); }},
    };
}

class LinkAndFileFaults : public ::testing::TestWithParam<Road> {};

TEST_P(LinkAndFileFaults, EachFaultForTheWholeRoadLeavesTheComponentSound) {
    const Road& road = GetParam();
    for (const Fault& fault : Faults()) {
        RunFaulted(road, road.name + ", " + fault.name, fault.arm, fault.disarm);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, LinkAndFileFaults, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Road>& road) { return road.param.name; });

}  // namespace
}  // namespace kestwick::test
