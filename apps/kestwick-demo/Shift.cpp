/*
 * Plays a fixed sequence of steps against the loaded component and judges them by what shows from
 * outside: pokes, trace reports, magazine states and places. Play hands the steps to Run, which
 * builds a Step, calls the body and lets Account print and return the outcome. The steps build on
 * each other through the Scene: a tool fetched in one is edited or unloaded in a later one, so
 * their order matters. Bodies raise host events directly and run the event loop, mostly through
 * AwaitTransfer, when a transfer has to proceed.
 */
#include "apps/kestwick-demo/Shift.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <ostream>

#include <kestwick/base/Error.h>
#include <kestwick/host/PlaceDataProxy.h>
#include <kestwick/xmldom/XmlDom.h>
#include "apps/kestwick-demo/Tables.h"

namespace kestwick::demo {

namespace {

// The two magazine states that the steps look at. A transfer shows as 2, then 1, then 2 again,
// which is what AwaitTransfer waits for.
constexpr int16_t kStateReady = 2;
constexpr int16_t kStateTransfer = 1;
// Longer than any exchange may last: its 30 s time-out and the polls around it.
constexpr int64_t kTransferLimitMs = 60000;
// Half of kTransferLimitMs, so AwaitTransfer lasts long enough to see a request end by its
// time-out.
constexpr int64_t kTimeOutMs = 30000;

// The tool that the loading station holds at the start, as the host hands it
// over with the load.
constexpr const char* kReamer = "REAMER_10";
constexpr const char* kReamerDocument =
    R"(<ToolList dataFormat="krn510a"><DataElem Index="1"><TC_TP><TC_TP1>1</TC_TP1><TC_TP2>REAMER_10</TC_TP2>)"
    R"(<TC_TP3>1</TC_TP3><TC_TP4>1</TC_TP4><TC_TP5>1</TC_TP5><TC_TP6>1</TC_TP6><TC_TP7>9</TC_TP7><TC_TP8>2</TC_TP8>)"
    R"(<TC_TP9>2</TC_TP9></TC_TP><DataElem Index="1"><TC_DP><TC_DP1>130</TC_DP1><TC_DP3>110</TC_DP3>)"
    R"(<TC_DP6>5</TC_DP6></TC_DP><TC_MOP><TC_MOP3>20</TC_MOP3><TC_MOP4>150</TC_MOP4><TC_MOP13>150</TC_MOP13>)"
    R"(</TC_MOP></DataElem></DataElem></ToolList>)";

// The operator's tool view.
constexpr const char* kViewId = "TOOLS";
constexpr const char* kContextId = "CELL-1";
// 23 December 2026, 06:00, as the host writes dates; each selection one second later.
constexpr double kShiftStart = 46379.25;
// Dates count in days: the .25 in kShiftStart is 6 of 24 hours, and a second is 1/86400 of a day.
constexpr double kSecond = 1.0 / 86400;

std::string ToolName(const std::string& toolId, int16_t duploNo) { return toolId + "/" + std::to_string(duploNo); }

std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000);
    return text;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace

// What one step records while it runs, and its account afterwards.
class Shift::Step {
public:
    // The logs of the scene run through the whole shift, so a step notes their lengths at its
    // start and later looks only at what was added. With 7 pokes at the start, the step's own
    // begin at index 7. This relies on the logs not being cleared while a step runs.
    explicit Step(Scene& scene)
        : scene_(scene),
          traceStart_(scene.Host().Trace().Entries().size()),
          pokesStart_(scene.Link().Pokes().size()),
          statesStart_(scene.Magazine()->States().size()),
          startMs_(scene.Host().Loop().Now()) {}

    void Say(std::string line) { lines_.push_back(std::move(line)); }
    // Records the problem and carries on, so one step can report several. A body that cannot go on
    // after a failed check has to return by itself.
    void Expect(bool ok, std::string problem) {
        if (!ok) problems_.push_back(std::move(problem));
    }
    // The code of a report that the component writes in this step by design.
    void ExpectReport(int32_t code) { expectedReports_.push_back(code); }
    void ShowStation() { showStation_ = true; }

    std::vector<Poke> Pokes() const {
        const auto& all = scene_.Link().Pokes();
        return {all.begin() + static_cast<std::ptrdiff_t>(pokesStart_), all.end()};
    }
    // Compares only the start of the value, which lets a caller leave out the fields that follow,
    // such as those after "-|27|REAMER_10,1|" in a report.
    bool Poked(const std::string& item, const std::string& valueStart) const {
        const auto pokes = Pokes();
        return std::any_of(pokes.begin(), pokes.end(),
                           [&](const Poke& poke) { return poke.item == item && poke.value.starts_with(valueStart); });
    }
    std::vector<int16_t> States() const {
        const auto& all = scene_.Magazine()->States();
        return {all.begin() + static_cast<std::ptrdiff_t>(statesStart_), all.end()};
    }
    // Measured on the event loop's clock, so on the virtual clock a wait of 30 seconds counts in
    // full though far less real time passes.
    int64_t ElapsedMs() const { return scene_.Host().Loop().Now() - startMs_; }

    // Prints the account and gives the outcome.
    StepOutcome Account(std::ostream& out, int number, std::string title) {
        for (const Poke& poke : Pokes()) out << "    poke   " << poke.item << " = " << poke.value << "\n";
        std::vector<int32_t> reports;
        const auto& entries = scene_.Host().Trace().Entries();
        for (auto entry = entries.begin() + static_cast<std::ptrdiff_t>(traceStart_); entry != entries.end(); ++entry) {
            if (entry->kind != sim::TraceEntry::Kind::Error) continue;
            out << "    report " << entry->code << " (module " << entry->module << "): " << entry->text << "\n";
            reports.push_back(entry->code);
        }
        // Sorted, so that the order of the reports does not matter but their number does: 55
        // written twice does not match one expected 55. The comparison comes before the verdict is
        // printed, because it may add a problem.
        std::sort(reports.begin(), reports.end());
        std::sort(expectedReports_.begin(), expectedReports_.end());
        if (reports != expectedReports_) {
            Expect(false,
                   "the component wrote the reports [" + Codes(reports) + "], not [" + Codes(expectedReports_) + "]");
        }
        for (const std::string& line : lines_) out << "    " << line << "\n";
        out << "    (" << Seconds(ElapsedMs()) << " on the "
            << (scene_.Host().Loop().ClockKind() == sim::EventLoop::Clock::Virtual ? "virtual" : "real") << " clock)\n";
        PrintPlaces(out, *scene_.Magazine());
        if (showStation_) PrintPlaces(out, *scene_.Station());
        // Flushed, so that a run on the real clock shows each step as it ends.
        out << (problems_.empty() ? "    -> as expected\n" : "    -> NOT as expected: " + Join(problems_) + "\n")
            << std::flush;
        return {number, std::move(title), problems_};
    }

private:
    static std::string Codes(const std::vector<int32_t>& codes) {
        std::vector<std::string> texts;
        texts.reserve(codes.size());
        for (const int32_t code : codes) texts.push_back(std::to_string(code));
        return Join(texts);
    }

    Scene& scene_;
    std::size_t traceStart_;
    std::size_t pokesStart_;
    std::size_t statesStart_;
    int64_t startMs_;
    std::vector<std::string> lines_;
    std::vector<std::string> problems_;
    std::vector<int32_t> expectedReports_;
    bool showStation_ = false;
};

Shift::Shift(Scene& scene, std::ostream& out)
    : scene_(scene), out_(out), toolView_(scene.Host().NewSelectionView()), selectionTime_(kShiftStart) {
    toolView_->viewId = kViewId;
    toolView_->contextId = kContextId;
}

std::vector<StepOutcome> Shift::Play() {
    // Only the first step decides whether the others run, since they need a loaded component. A
    // later failure is recorded and the shift goes on, so that End still frees the component. If
    // the first step fails, End is left out and the Scene's destructor frees what was loaded.
    if (Run("The host loads Kestwick.RPCContainer for the magazine", &Shift::Start)) {
        Run("The operator selects DRILL_8/1: the first selection after Init only records its time",
            &Shift::FirstSelection);
        Run("The operator selects DRILL_8/1 again: it arrives from the host computer", &Shift::FetchDrill);
        Run("The operator selects MILL_20/1", &Shift::FetchMill);
        Run("The host reads, locks, restores and writes back DRILL_8's data", &Shift::PlaceData);
        Run("REAMER_10/1 is loaded from the loading station into the magazine", &Shift::Load);
        Run("The unload timer reports REAMER_10/1 to the host computer (function 27)", &Shift::ReportLoad);
        Run("MILL_20/1 is unloaded to the loading station and reported (function 21)", &Shift::Unload);
        Run("The operator selects TAP_M6/2 while the host computer stays busy", &Shift::BusyHostComputer);
        Run("The operator selects TAP_M6/2 again", &Shift::FetchAfterBusy);
        Run("The host frees the container at the end of the shift", &Shift::End);
    }
    return outcomes_;
}

bool Shift::Run(const std::string& title, void (Shift::*body)(Step&)) {
    const int number = static_cast<int>(outcomes_.size()) + 1;
    out_ << "\n== " << number << ". " << title << "\n";
    Step step(scene_);
    // An exception becomes a problem of the step instead of ending the shift; the account is then
    // still printed with what had happened up to it.
    try {
        (this->*body)(step);
    } catch (const Error& error) {
        step.Expect(false, "the step failed: " + error.description + " (" + std::to_string(error.number) + ")");
    } catch (const std::exception& error) {
        step.Expect(false, std::string("the step failed: ") + error.what());
    }
    outcomes_.push_back(step.Account(out_, number, title));
    return outcomes_.back().problems.empty();
}

void Shift::Start(Step& step) {
    const auto component = scene_.LoadComponent();
    step.Expect(component != nullptr, std::string("the host could not create ") + kClassName);
    if (!component) return;
    const sim::SimContainer& magazine = *scene_.Magazine();
    step.Say("registered " + scene_.ComponentLibrary() + ", created " + kClassName + " by its class name");
    step.Say("ContainerObj_Init with " + magazine.ContainerId() + " (magazine " +
             std::to_string(magazine.MagazineNo()) + ", " + std::to_string(magazine.PlaceCount()) +
             " places): data format " + component->ContainerObj_DataFormat() + ", State " +
             std::to_string(magazine.State()));
    step.Expect(magazine.State() == kStateReady, "State is not 2 after Init");

    // Place 1 of the station is where Load later takes the reamer from. SetPlace answers 0 when it
    // took the tool.
    const auto reamer = scene_.Host().NewStub();
    reamer->SetToolId(kReamer);
    reamer->SetDuploNo(1);
    step.Expect(scene_.Station()->SetPlace(reamer, 1) == 0, "the loading station refused REAMER_10/1");
    step.Say("the loading station " + scene_.Station()->ContainerId() + " (magazine " +
             std::to_string(scene_.Station()->MagazineNo()) + ") holds REAMER_10/1; the host computer is " +
             scene_.HostComputerName());
    step.ShowStation();
}

void Shift::FirstSelection(Step& step) {
    Select("DRILL_8", 1);
    // Two seconds leave room for several polls of 500 ms. The whole list of states is searched
    // rather than the present one, so a transfer that began and ended in that time is found too.
    scene_.Host().Loop().RunFor(2000);
    const auto states = step.States();
    step.Expect(std::find(states.begin(), states.end(), kStateTransfer) == states.end(), "a transfer started");
    step.Expect(step.Pokes().empty(), "the host computer was asked");
    step.Expect(PlaceOf("DRILL_8", 1) == 0, "DRILL_8/1 arrived all the same");
    step.Say("nothing was requested: the container recorded the selection's time only");
}

void Shift::FetchDrill(Step& step) { Fetch(step, "DRILL_8", 1); }
void Shift::FetchMill(Step& step) { Fetch(step, "MILL_20", 1); }

// Works through four proxy commands on the drill fetched before, in an order that matters: the
// read gives the data to edit, the lock sets a mark that the restore must clear, and the write
// comes last, on a tool with its full life back.
void Shift::PlaceData(Step& step) {
    const int32_t placeNo = PlaceOf("DRILL_8", 1);
    step.Expect(placeNo != 0, "DRILL_8/1 is not in the magazine");
    if (placeNo == 0) return;
    const auto stub = scene_.Magazine()->StubAt(placeNo);
    const auto proxy = scene_.Host().NewPlaceDataProxy();
    proxy->toolStub = stub;
    scene_.Component().ContainerObj_Notify(host::PLACE_DATA, proxy);
    step.Expect(proxy->Handler() != nullptr, "no place-data worker registered with the proxy");

    const auto command = [&](int32_t code, const std::string& name, int32_t expected, const std::string& seen) {
        // The answer is expected before RaiseNewCommand returns, as the event loop is not run
        // here. The count must grow by exactly one, so a missing or a double answer is a failure,
        // and 0 is then shown as the result.
        const std::size_t before = proxy->CommandResults().size();
        proxy->RaiseNewCommand(code);
        const bool answered = proxy->CommandResults().size() == before + 1;
        const int32_t result = answered ? proxy->CommandResults().back() : 0;
        step.Expect(answered && result == expected, name + " was not answered with " + std::to_string(expected));
        step.Say(name + " (" + std::to_string(code) + ") -> " + std::to_string(result) + ": " + seen + "tool state " +
                 ToolStateText(stub->TcTp8()));
    };
    const auto remaining = [&] { return stub->Edges().empty() ? 0 : stub->Edges().front()->TcMop2(); };

    command(host::PROXY_READ_DATA, "PROXY_READ_DATA", 21, "the proxy holds the stored tool data, ");
    // stored refers to the node that the component gave out and is no copy; the check after the
    // write reads it again to see whether the component changed its own data.
    const xmldom::Node stored = proxy->ToolDataGiven().empty() ? xmldom::Node() : proxy->ToolDataGiven().back();
    step.Expect(stored && stored.selectSingleNode("//TC_TP/TC_TP2").text() == "DRILL_8",
                "the data read is not DRILL_8's");
    if (!stored) return;

    command(host::PROXY_LOCK_TOOL, "PROXY_LOCK_TOOL", 22, "");
    step.Expect((stub->TcTp8() & kToolLocked) != 0, "the tool is not locked");

    command(host::PROXY_RESTORE_LIFETIME, "PROXY_RESTORE_LIFETIME", 23, "remaining life back to its setpoint, ");
    // Masking with both marks and comparing with 0 demands that neither is left.
    step.Expect((stub->TcTp8() & (kToolLocked | kToolPrewarning)) == 0,
                "the tool is still locked or at its prewarning");
    step.Expect(!stub->Edges().empty() && remaining() == stub->Edges().front()->TcMop11(),
                "the remaining life is not its setpoint");

    // The host hands back its copy of the data with one edited value, its
    // old value beside it.
    const xmldom::Document edited = xmldom::Document::parse(stored.xml());
    // edited was parsed anew from the node's text, so changing it leaves stored alone; otherwise
    // the check on storedMop2 would pass without the component doing anything. The nested DataElem
    // is the edge inside the tool's element.
    const xmldom::Element mop2 = edited.selectSingleNode("//DataElem/DataElem/TC_MOP/TC_MOP2").asElement();
    step.Expect(static_cast<bool>(mop2), "DRILL_8's data has no TC_MOP2");
    if (!mop2) return;
    // Read before setText replaces it, as the write needs the old value beside the new one.
    const std::string oldValue = mop2.text();
    mop2.setAttribute("OldValue", oldValue);
    mop2.setText("4");
    proxy->toolData = edited.documentElement();
    command(host::PROXY_WRITE_DATA, "PROXY_WRITE_DATA", 24, "TC_MOP2 edited from " + oldValue + " to 4 min, ");
    step.Expect((stub->TcTp8() & kToolPrewarning) != 0, "the tool did not reach its prewarning");
    const std::string storedMop2 = stored.selectSingleNode("//DataElem/DataElem/TC_MOP/TC_MOP2").text();
    step.Expect(storedMop2 == "4", "the stored data keeps TC_MOP2 " + storedMop2);
    step.Say("the stored data now holds TC_MOP2 " + storedMop2 + " for later reads and reports");
    proxy->DropHandler();
}

// Plays the host's side of a load: the proxy is filled in and handed over with Notify, which must
// register a handler, and then its events are raised in the order assign, prepare, start. The
// answers are compared as a whole list, so a missing, extra or misplaced one fails the step.
void Shift::Load(Step& step) {
    step.ShowStation();
    const auto proxy = scene_.Host().NewHandlingProxy();
    proxy->isUnload = false;
    proxy->source->container = scene_.Station();
    proxy->source->placeNo = 1;
    proxy->target->container = scene_.Magazine();
    proxy->target->placeNo = 0;  // any free place
    proxy->tool->toolId = kReamer;
    proxy->tool->duploNo = 1;
    scene_.Component().ContainerObj_Notify(host::HANDLING_PROXY, proxy);
    step.Expect(proxy->Handler() != nullptr, "no handling worker registered with the proxy");

    const xmldom::Document tool = xmldom::Document::parse(kReamerDocument);
    proxy->RaiseAssignePlaces();
    proxy->RaisePrepareLoad();
    proxy->RaiseStartLoad(tool.documentElement());
    const std::vector<std::string> expected = {"PlacesAssigned", "PrepareLoadDone", "SetLoadTarget", "StartLoadDone"};
    step.Say("OnAssignePlaces, OnPrepareLoad, OnStartLoad with the tool's XML -> " + Join(proxy->CallNames()));
    step.Expect(proxy->CallNames() == expected, "the handling proxy was not answered " + Join(expected));

    const int32_t placeNo = PlaceOf(kReamer, 1);
    step.Expect(placeNo != 0, "REAMER_10/1 is not in the magazine");
    // The host ends the handling: the tool has left the station.
    if (const auto left = scene_.Station()->StubAt(1)) scene_.Station()->DeletePlace(left);
    proxy->DropHandler();
    if (placeNo != 0) step.Say("REAMER_10/1 is in place " + std::to_string(placeNo) + ", marked for its report");
}

// Starts nothing itself: Load left the tool waiting and does not run the event loop, so the report
// goes out once the loop runs here. The reamer is expected to leave the magazine with it.
void Shift::ReportLoad(Step& step) {
    const bool ended = AwaitTransfer(step, "report");
    step.Expect(step.Poked("R_DATA_H", "-|27|REAMER_10,1|"), "REAMER_10/1 was not reported with function 27");
    const bool removed = PlaceOf(kReamer, 1) == 0;
    step.Expect(removed, "REAMER_10/1 is still in the magazine");
    if (ended && removed) step.Say("the host computer took the exported file; the tool's stub left the magazine");
}

void Shift::Unload(Step& step) {
    step.ShowStation();
    const int32_t placeNo = PlaceOf("MILL_20", 1);
    step.Expect(placeNo != 0, "MILL_20/1 is not in the magazine");
    if (placeNo == 0) return;
    constexpr int32_t kStationPlace = 2;
    const auto proxy = scene_.Host().NewHandlingProxy();
    proxy->isUnload = true;
    proxy->source->container = scene_.Magazine();
    proxy->source->placeNo = placeNo;
    proxy->target->container = scene_.Station();
    proxy->target->placeNo = kStationPlace;
    proxy->tool->toolId = "MILL_20";
    proxy->tool->duploNo = 1;
    scene_.Component().ContainerObj_Notify(host::HANDLING_PROXY, proxy);
    step.Expect(proxy->Handler() != nullptr, "no handling worker registered with the proxy");

    proxy->RaiseAssignePlaces();
    proxy->RaisePrepareUnload();
    proxy->RaiseStartUnload();
    // The host puts the tool it was handed into the station, then commits.
    const std::vector<std::string> started = proxy->CallNames();
    // The tool is put in the station only if the component handed it over. The commit is raised in
    // either case, and the list of answers then shows which one is missing.
    if (std::find(started.begin(), started.end(), "StartUnloadDone") != started.end()) {
        const auto arrived = scene_.Host().NewStub();
        arrived->SetToolId("MILL_20");
        arrived->SetDuploNo(1);
        scene_.Station()->SetPlace(arrived, kStationPlace);
    }
    proxy->RaiseCommitUnload();
    const std::vector<std::string> expected = {"PlacesAssigned", "PrepareUnloadDone", "UnloadStarted",
                                               "StartUnloadDone", "CommitUnloadDone"};
    step.Say("OnAssignePlaces, OnPrepareUnload, OnStartUnload, OnCommitUnload -> " + Join(proxy->CallNames()));
    step.Expect(proxy->CallNames() == expected, "the handling proxy was not answered " + Join(expected));

    // The result can be ignored, since AwaitTransfer has already recorded a failure.
    AwaitTransfer(step, "report");
    step.Expect(step.Poked("R_DATA_H", "-|21|MILL_20,1|"), "MILL_20/1 was not reported with function 21");
    step.Expect(PlaceOf("MILL_20", 1) == 0, "MILL_20/1 is still in the magazine");

    // Read only now, after the commit, from the data handed over at StartUnloadDone; the first
    // DataElem in it is the tool's own element. With the station being magazine 2 and the tool in
    // its place 2, both attributes must read "2". A missing attribute becomes an empty text and
    // fails the check.
    xmldom::Element handedOver;
    for (const sim::ProxyCall& call : proxy->Calls()) {
        if (call.name == "StartUnloadDone" && call.toolData) {
            handedOver = call.toolData.selectSingleNode("//DataElem").asElement();
        }
    }
    const std::string mag = handedOver ? handedOver.getAttribute("Mag").value_or("") : "";
    const std::string place = handedOver ? handedOver.getAttribute("Place").value_or("") : "";
    step.Say("the tool data handed to the proxy now says Mag=\"" + mag + "\" Place=\"" + place + "\"");
    step.Expect(mag == std::to_string(scene_.Station()->MagazineNo()) && place == std::to_string(kStationPlace),
                "the tool's new magazine and place are not in its data");
    proxy->DropHandler();
}

void Shift::BusyHostComputer(Step& step) {
    // Has to come before Select, because the watch reacts to the next T_DATA_H it sees.
    scene_.Link().StayBusyAfterNextRequest();
    Select("TAP_M6", 2);
    // Returns true here even though the request fails: the state goes to 1 and, after the
    // time-out, back to 2 within the 60 seconds.
    AwaitTransfer(step, "request");
    step.ExpectReport(55);
    step.Expect(step.ElapsedMs() >= kTimeOutMs, "the request ended before its time-out");
    step.Expect(step.Poked("T_DATA_H", "-|26|TAP_M6,2"), "TAP_M6/2 was not requested");
    // This poke also makes the watch end its busy spell, which the next step depends on.
    step.Expect(step.Poked("GetState", "-99"), "the host computer was not told to give up");
    step.Expect(PlaceOf("TAP_M6", 2) == 0, "TAP_M6/2 arrived all the same");
    step.Say("the host computer took the request and stayed busy: the request ended by time-out (Notify 103)");
    step.Say("after " + Seconds(step.ElapsedMs()) + ", the host computer was told to give up, State is 2 again");
}

void Shift::FetchAfterBusy(Step& step) { Fetch(step, "TAP_M6", 2); }

void Shift::End(Step& step) {
    scene_.FreeComponent();
    // A timer left behind could still fire for a component that is already freed.
    step.Expect(scene_.Host().Loop().Timers().empty(), "timers still run after ContainerObj_Free");
    step.Say("ContainerObj_Free released the link objects and the unload timer; the library is unregistered");
}

void Shift::Select(const std::string& toolId, int16_t duploNo) {
    const auto selection = scene_.Host().NewToolSelection();
    // Moved on before it is used, so each selection is one second later than the last, even for
    // the same tool; the first is at kShiftStart plus one second.
    selectionTime_ += kSecond;
    selection->selectionTime = selectionTime_;
    selection->selectToolId = true;
    selection->toolId = toolId;
    selection->selectDuploNo = true;
    selection->duploNo = duploNo;
    toolView_->selection = selection;
    scene_.Component().ContainerObj_Notify(host::SELECTION_UPDATE, toolView_);
}

// The common pattern of the fetching steps: for DRILL_8 and 1 it wants a poke to T_DATA_H that
// starts with "-|26|DRILL_8,1" and then the tool in some place of the magazine.
void Shift::Fetch(Step& step, const std::string& toolId, int16_t duploNo) {
    Select(toolId, duploNo);
    AwaitTransfer(step, "request");
    const std::string name = ToolName(toolId, duploNo);
    step.Expect(step.Poked("T_DATA_H", "-|26|" + toolId + "," + std::to_string(duploNo)), name + " was not requested");
    const int32_t placeNo = PlaceOf(toolId, duploNo);
    step.Expect(placeNo != 0, name + " did not arrive (does the host computer hold it?)");
    if (placeNo != 0) step.Say(name + " arrived from the host computer in place " + std::to_string(placeNo));
}

bool Shift::AwaitTransfer(Step& step, const std::string& what) {
    // The state is 2 both before and after a transfer, so waiting for 2 alone would end at once.
    // This looks for a 1 among the states of the step; the same answer later tells a transfer that
    // did not begin from one that did not finish.
    const auto through = [&] {
        const auto states = step.States();
        return std::find(states.begin(), states.end(), kStateTransfer) != states.end();
    };
    if (scene_.Host().Loop().RunUntil([&] { return through() && scene_.Magazine()->State() == kStateReady; },
                                      kTransferLimitMs)) {
        return true;
    }
    step.Expect(false, through() ? "the " + what + " did not end within " + Seconds(kTransferLimitMs)
                                 : "no " + what + " started");
    return false;
}

// Both the name and the duplo number have to match. 0 stands for a tool that is not in the
// magazine, so PlaceData and Unload test for it before they use the place.
int32_t Shift::PlaceOf(const std::string& toolId, int16_t duploNo) const {
    const sim::SimContainer& magazine = *scene_.Magazine();
    for (const int32_t placeNo : magazine.TakenPlaces()) {
        const auto stub = magazine.StubAt(placeNo);
        if (stub->ToolId() == toolId && stub->DuploNo() == duploNo) return placeNo;
    }
    return 0;
}

}  // namespace kestwick::demo
