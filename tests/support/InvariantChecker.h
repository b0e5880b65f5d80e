// What must hold after every step a host takes with the component, whatever
// failed in the step: nothing reached the host as an exception, every failed
// host call left a failure report (except the silent ones below), host
// places and registry records agree (a record's stored tool is the tool of
// its stub), every reservation in a place belongs to a load the host still
// holds, every tool handed over is accounted for, no container places a
// tool it did not request, a container with no exchange running is ready
// (State 2) and has no loaded tool left unreported, and once the host has
// freed and dropped everything no instance is left. The scene checks what
// the component answers in a step itself, with the helpers below: the
// stored data handed out for a stub is that stub's tool's, a write changes
// only what the host edited, a refused place is taken.
//
// A step may run inside another (a host reacting inside a host call): only
// the outermost step is checked, once it has ended.
//
// The checker reads the stand-in host without making host calls, so that it
// never changes which call of a road a fault hits. Violations are collected
// as sentences; a test expects the list to stay empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kestwick/host/HandlingProxy.h>
#include "common/InstanceCounters.h"
#include "common/TraceModules.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
#include "sim/flr/HostComputer.h"
#include "sim/host/SimHost.h"
#include "xmldom/NodeView.h"

namespace kestwick::test {

class InvariantChecker {
public:
    // The pokes are those the host computer took, in order (nothing: none
    // are known, as with a host computer out of reach).
    explicit InvariantChecker(sim::SimHost& host, const std::vector<sim::HostComputer::Poked>* pokes = nullptr)
        : host_(host), pokes_(pokes) {
        host_.Faults().SetOnFire([this](std::string_view name) { Fired(name); });
    }
    ~InvariantChecker() { host_.Faults().SetOnFire(nullptr); }
    InvariantChecker(const InvariantChecker&) = delete;
    InvariantChecker& operator=(const InvariantChecker&) = delete;

    // A host container bound to a component container, and that
    // container's end (ContainerObj_Free): its places and the component's
    // records stay watched while the component lives. Its State is watched
    // only when its Init completed, and no longer after its end. The records
    // of a container whose Init failed are watched too: a host may still
    // load tools into it, and their stubs are no arrivals.
    void Watch(const std::shared_ptr<sim::SimContainer>& container, const std::shared_ptr<RPCContainer>& component,
               bool initialised) {
        if (std::ranges::find(watched_, container) == watched_.end()) watched_.push_back(container);
        components_.push_back(component);
        bound_.push_back({container, component});
        if (initialised) ready_.push_back(container);
    }
    void Unwatch(const std::shared_ptr<sim::SimContainer>& container) {
        std::erase(ready_, container);
        std::erase_if(bound_, [&](const Bound& bound) { return bound.container == container; });
    }
    // A stub the host itself put into a place (an operator's move or a tool
    // of its own): no arrival of a request.
    void HostPlaced(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) { (void)IsNewStub(stub); }
    // A stub the operator took out of its place: the tool is back in the
    // host's care, and the component's record of it may stay.
    void HostRemoved(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) {
        removedStubs_[stub.get()] = stub;
        // A stub the host kept earlier held none of the component's tools.
        if (IsTool(*stub) && !IsHostKept(*stub)) HandedBack(stub->HeldToolId(), stub->HeldDuploNo());
    }

    // Whether a record marks the stub's tool for its report to the host computer.
    bool IsMarkedForReport(const sim::SimPlaceAndToolStub& stub) const {
        const auto records = RegistryRecords();
        return std::any_of(records.begin(), records.end(), [&](ViewId* record) {
            return record->ViewName() == ViewId::kUnloadToFLR && record->ToolStub().get() == &stub;
        });
    }
    // A stub the host kept in its place when the component was done with it
    // (it refused a deletion, which was reported): it holds no tool of the
    // component's from then on.
    void HostKept(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) {
        if (IsTool(*stub)) hostKept_[stub.get()] = {stub, Key(stub->HeldToolId(), stub->HeldDuploNo())};
    }

    bool IsHostKept(const sim::SimPlaceAndToolStub& stub) const {
        // Only while it holds the tool it held then: the component may fill
        // the stub with another.
        const auto kept = hostKept_.find(&stub);
        return kept != hostKept_.end() && !kept->second.stub.expired() &&
               kept->second.tool == Key(stub.HeldToolId(), stub.HeldDuploNo());
    }

    // A stub the operator moved from one magazine into another: the record
    // the first keeps of it may stay, also once the stub has left the other.
    void HostMovedAway(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) { removedStubs_[stub.get()] = stub; }

    // A tool the component took into its care: loaded into one of its
    // places, or (Fetching) requested for a selection, which is in its care
    // once it has arrived in a place.
    // A tool without identifier is no tool.
    void HandedOver(const std::string& toolId, int16_t duploNo) {
        if (toolId.empty()) return;
        TakeIntoCare(tools_[Key(toolId, duploNo)], 1);
        custodyChanged_ = true;
        unsettled_.insert(Key(toolId, duploNo));
    }
    void Fetching(const sim::SimContainer& container, const std::string& toolId, int16_t duploNo) {
        if (toolId.empty()) return;
        ++tools_[Key(toolId, duploNo)].fetching;
        custodyChanged_ = true;
        ++requested_[&container][Key(toolId, duploNo)];
    }
    // A tool the host took back with an unload: it is in the host's care
    // again (its report to the host computer is only for information).
    void HandedBack(const std::string& toolId, int16_t duploNo) {
        if (toolId.empty()) return;
        --tools_[Key(toolId, duploNo)].handed;
        custodyChanged_ = true;
        unsettled_.insert(Key(toolId, duploNo));
    }
    // Load handlings the host holds open (not released, not dropped): each
    // may hold reservations. Ended says the host let one go: released (it
    // was answered PlacesFreed, so none of its reservations may stay) or
    // dropped (its worker's end deletes them; one whose deletion failed,
    // reported, is left for the next reservation of its place to replace).
    void SetOpenLoads(std::vector<const void*> loads) { openLoads_ = std::move(loads); }
    void Ended(const void* handling, bool released) { ended_.push_back({handling, released}); }

    // Runs one host action: anything it throws is a violation. A handling
    // step names the handling it acts on: a reservation that appears in it
    // is that handling's.
    template <class Action>
    void Step(const std::string& what, Action&& action) {
        HandlingStep(nullptr, what, std::forward<Action>(action));
    }
    template <class Action>
    void HandlingStep(const void* handling, const std::string& what, Action&& action) {
        if (log_) *log_ << std::string(2 * actors_.size(), ' ') << what << "\n";
        if (actors_.empty()) errorsAtStep_ = ErrorCount();
        actors_.push_back(handling);
        try {
            action();
        } catch (const std::exception& error) {
            Violate(what, std::string("the host got an exception: ") + error.what());
        } catch (...) {
            Violate(what, "the host got an exception");
        }
        actors_.pop_back();
        if (handling) AttributeReservations(handling);
        if (!actors_.empty()) return;
        if (log_) LogWhatHappened();
        Check(what);
    }

    // A tool document the component handed to the host for a stub (a read
    // command's data, an unload's) is the stored data of that stub's tool.
    void CheckHandedData(const std::string& what, const sim::SimPlaceAndToolStub& stub, const xmldom::Node& toolData) {
        if (!IsTool(stub) || !toolData) return;
        const std::string handed = StoredToolOf(toolData);
        if (handed != Key(stub.HeldToolId(), stub.HeldDuploNo())) {
            Violate(what, "the stored data of tool " + handed + " was handed out for the stub of tool " +
                              Key(stub.HeldToolId(), stub.HeldDuploNo()));
        }
    }
    // The stored data of the records a place-data command on a stub of the
    // container can reach (those of the container's own registry, where its
    // worker looks the stub up), to compare after the command.
    std::map<const ViewId*, std::string> StoredData(const sim::SimContainer& container) const {
        std::map<const ViewId*, std::string> stored;
        for (const Bound& bound : bound_) {
            const auto component = bound.component.lock();
            if (bound.container.get() != &container || !component) continue;
            (void)component->ViewIds().FindViewId([&stored](ViewId& record) {
                stored[&record] = record.ToolXml() ? record.ToolXml().xml() : "";
                return false;  // every record
            });
        }
        return stored;
    }
    // A place-data command on a stub changes the stored data of no other
    // stub's record.
    void CheckOthersUnchanged(const std::string& what, const host::PlaceAndToolStub* stub,
                              const std::map<const ViewId*, std::string>& before) {
        for (ViewId* record : RegistryRecords()) {
            const auto it = before.find(record);
            if (it == before.end() || record->ToolStub().get() == stub) continue;
            if ((record->ToolXml() ? record->ToolXml().xml() : "") != it->second) {
                Violate(what, "the stored data of tool " + StoredToolOf(record->ToolXml()) +
                                  " changed by a command on another stub");
            }
        }
    }
    // The values of a stored tool document, element by element, to compare
    // after a write (a write changes values, never the elements).
    using Values = std::vector<std::pair<std::string, std::string>>;
    static Values StoredValues(const xmldom::Node& toolXml) {
        Values values;
        if (!toolXml) return values;
        for (const xmldom::Node& leaf : toolXml.selectNodes("//*[not(*)]"))
            values.emplace_back(leaf.nodeName(), leaf.text());
        return values;
    }
    // A write command changes in the stored data only the values the host
    // edited (the elements it marked with OldValue) and the tool's state.
    void CheckWrittenValues(const std::string& what, const Values& before, const xmldom::Node& stored,
                            const xmldom::Node& handedBack) {
        std::set<std::string> edited = {"TC_TP8"};
        if (handedBack) {
            for (const xmldom::Node& node : handedBack.selectNodes("//*[@OldValue]")) edited.insert(node.nodeName());
        }
        const auto after = StoredValues(stored);
        if (after.size() != before.size()) return;  // another record answers now: checked by its own invariant
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i].second == before[i].second || edited.contains(after[i].first)) continue;
            Violate(what, "the write changed " + after[i].first + " from \"" + before[i].second + "\" to \"" +
                              after[i].second + "\", which the host did not edit");
        }
    }
    // A handling refused with 402 for a place of a watched container: the
    // place holds a tool, or a reservation of another load the host holds.
    void CheckRefusedPlace(const std::string& what, const void* handling, const sim::SimContainer& container,
                           int32_t placeNo) {
        const auto stub = container.StubAt(placeNo);
        if (!stub || stub->HeldToolId() != RPCHandlingWorker::kReservationToolId) return;
        const auto it = reservations_.find(stub.get());
        const void* owner = it == reservations_.end() ? nullptr : it->second.owner;
        if (owner && owner != handling && IsOpen(owner)) return;
        Violate(what, "place " + std::to_string(placeNo) +
                          " was refused as taken, but it holds only a reservation no other open load holds");
    }

    // The invariants that hold after every step.
    void Check(const std::string& what) {
        CheckFailuresReported(what);
        CheckPlacesAndRecords(what);
        CheckReservations(what);
        CheckToolsAccountedFor(what);
    }
    // Also what holds once the host's clock has run past the container's
    // next unload tick with no fault armed: a container with no exchange
    // running is ready.
    void CheckSettled(const std::string& what) {
        Check(what);
        if (ExchangeRuns()) return;
        // With the clock past the next unload tick, a marked record would
        // have started its report.
        for (const Bound& bound : bound_) {
            const auto component = bound.component.lock();
            if (!component) continue;
            (void)component->ViewIds().FindViewId([&](ViewId& record) {
                if (record.ViewName() == ViewId::kUnloadToFLR) {
                    Violate(what, "tool " + StoredToolOf(record.ToolXml()) + " loaded into " +
                                      NameOf(*bound.container) + " is never reported");
                }
                return false;
            });
        }
        for (const auto& container : ready_) {
            const auto& states = container->States();
            if (states.empty() || states.back() != 2) {
                Violate(what, "a container is not ready (State " +
                                  (states.empty() ? std::string("never set") : std::to_string(states.back())) +
                                  ") with no exchange running");
            }
        }
    }
    // After the host freed and dropped its containers and proxies.
    void CheckReleased(const std::string& what) {
        constexpr std::pair<Counted, const char*> kinds[] = {{Counted::RPCContainer, "RPCContainer"},
                                                             {Counted::RPCHandlingWorker, "RPCHandlingWorker"},
                                                             {Counted::RPCPlaceDataWorker, "RPCPlaceDataWorker"},
                                                             {Counted::WzFromFLR, "WzFromFLR"},
                                                             {Counted::WzToFLR, "WzToFLR"},
                                                             {Counted::ViewId, "ViewId"}};
        for (const auto& [kind, name] : kinds) {
            // A container's records go with the container.
            if (InstanceCounter(kind) != 0) {
                Violate(what, std::string(name) + " instances left: " + std::to_string(InstanceCounter(kind)));
            }
        }
    }

    // Host calls made to fail so far, and whether one of that name failed
    // since the first of them.
    std::size_t FailedCalls() const { return firings_.size(); }
    bool FailedSince(std::size_t first, std::string_view name) const {
        return std::any_of(firings_.begin() + static_cast<std::ptrdiff_t>(std::min(first, firings_.size())),
                           firings_.end(), [&](const Firing& firing) { return firing.name == name; });
    }

    // Names each step on the stream before it runs, and the trace entries and
    // pokes of the host computer it made after it (to follow a fuzz input).
    void SetLog(std::ostream* log) { log_ = log; }

    const std::vector<std::string>& Violations() const { return violations_; }
    void Violate(const std::string& what, const std::string& why) { violations_.push_back(what + ": " + why); }

    // Whether an exchange with the host computer runs (its polling timer is
    // open), in any container of the thread.
    bool ExchangeRuns() const {
        for (const auto& timer : host_.Loop().Timers()) {
            if (timer->TimerName().starts_with("tmrSSW_")) return true;
        }
        return false;
    }

    // The records of the registries of the watched component containers
    // that live, read without a host call.
    std::vector<ViewId*> RegistryRecords() const {
        std::vector<ViewId*> records;
        for (const auto& watched : components_) {
            const auto component = watched.lock();
            if (!component) continue;
            (void)component->ViewIds().FindViewId([&records](ViewId& record) {
                records.push_back(&record);
                return false;  // every record
            });
        }
        return records;
    }
    // Whether a record marked for an unload report waits in a registry.
    bool AnyMarkedRecord() const {
        return std::ranges::any_of(RegistryRecords(),
                                   [](const ViewId* record) { return record->ViewName() == ViewId::kUnloadToFLR; });
    }

private:
    struct Firing {
        std::string name;
        std::size_t traceIndex = 0;  // entries recorded before the failure
        std::string lastLine;        // the progress line written last before it
        std::string lineBefore;      // the progress line written before that
        bool afterReport = false;    // the entry written (or tried) last before it is a failure report
    };
    struct Bound {
        std::shared_ptr<sim::SimContainer> container;
        std::weak_ptr<RPCContainer> component;
    };
    // A reservation stub seen in a place, and the handling whose step put it there.
    struct Reservation {
        std::weak_ptr<sim::SimPlaceAndToolStub> stub;
        const void* owner = nullptr;  // nothing: none the host holds
    };
    struct Ending {
        const void* handling;
        bool released;
    };
    // Where a stored tool document names its tool (FindStoredTool).
    struct StoredToolNodes {
        xmldom::NodeView toolId;
        xmldom::NodeView duploNo;
    };
    struct StoredToolCache {
        xmldom::Node toolXml;  // keeps the nodes' document while they are cached
        uint64_t changes = 0;
        StoredToolNodes nodes;
    };
    struct Custody {
        int handed = 0;    // in the component's care, less those taken back
        int fetching = 0;  // requested, not yet arrived
        std::size_t errorsAtHandover = 0;
    };

    void LogWhatHappened() {
        const auto& entries = host_.Trace().Entries();
        if (entries.size() < entriesLogged_) entriesLogged_ = 0;  // the trace was cleared
        for (; entriesLogged_ < entries.size(); ++entriesLogged_) {
            const sim::TraceEntry& entry = entries[entriesLogged_];
            if (entry.kind == sim::TraceEntry::Kind::Error) {
                *log_ << "    error " << entry.code << ": " << entry.text << "\n";
            } else {
                *log_ << "    " << entry.text << "\n";
            }
        }
        for (; firingsLogged_ < firings_.size(); ++firingsLogged_)
            *log_ << "    failed " << firings_[firingsLogged_].name << "\n";
        for (; pokes_ && pokesLogged_ < pokes_->size(); ++pokesLogged_) {
            *log_ << "    poked " << (*pokes_)[pokesLogged_].item << " = " << (*pokes_)[pokesLogged_].value << "\n";
        }
        std::string places;
        for (std::size_t c = 0; c < watched_.size(); ++c) {
            for (const int32_t placeNo : watched_[c]->TakenPlaces()) {
                const auto stub = watched_[c]->StubAt(placeNo);
                places += " " + std::to_string(c + 1) + "/" + std::to_string(placeNo) + "=" +
                          Key(stub->HeldToolId(), stub->HeldDuploNo());
            }
        }
        if (places != placesLogged_) *log_ << "    places:" << places << "\n";
        placesLogged_ = places;
    }

    void TakeIntoCare(Custody& custody, int count) {
        custody.handed += count;
        custody.errorsAtHandover = ErrorCount();
    }

    static std::string Key(const std::string& toolId, int16_t duploNo) {
        return toolId + "," + std::to_string(duploNo);
    }

    // Failure reports made so far, counting those since the last call: those
    // written, and those the trace service failed to write.
    std::size_t ErrorCount() {
        const auto& entries = host_.Trace().Entries();
        if (entries.size() < entriesSeen_) entriesSeen_ = errorsSeen_ = 0;  // the trace was cleared
        for (; entriesSeen_ < entries.size(); ++entriesSeen_) {
            if (entries[entriesSeen_].kind == sim::TraceEntry::Kind::Error) ++errorsSeen_;
        }
        return errorsSeen_ + reportsRefused_;
    }

    void Fired(std::string_view name) {
        if (name == "TraceService.WriteError") ++reportsRefused_;
        const auto& entries = host_.Trace().Entries();
        // A report the trace service failed to write, just before, was tried
        // all the same.
        const bool reportTried = !firings_.empty() && firings_.back().name == "TraceService.WriteError" &&
                                 firings_.back().traceIndex == entries.size();
        Firing firing{std::string(name),
                      entries.size(),
                      {},
                      {},
                      reportTried || (!entries.empty() && entries.back().kind == sim::TraceEntry::Kind::Error)};
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->kind != sim::TraceEntry::Kind::Line) continue;
            if (!firing.lastLine.empty()) {
                firing.lineBefore = it->text;
                break;
            }
            firing.lastLine = it->text;
        }
        firings_.push_back(std::move(firing));
    }

    // Failures that are silent by design: of the trace service itself
    // (nothing to report to), of the release steps (Free, and closing a
    // timer, which only they do), and of the answer that carries a failure
    // just reported.
    static bool IsSilent(const Firing& firing) {
        if (firing.name.starts_with("TraceService.") || firing.name == "Timer.Close" || firing.afterReport) return true;
        const auto isFree = [](const std::string& line) {
            return line.ends_with(".Free()") || line.ends_with(".Free():") || line == "RPCContainer: free";
        };
        // An exchange's Free may poke the host computer (its line comes
        // after the Free line) before it closes its controls.
        const std::string& line = firing.lastLine;
        const bool pokeInFree =
            (line.ends_with(".SyncPoke()") || line.ends_with(".SyncPoke():")) && isFree(firing.lineBefore);
        return isFree(line) || pokeInFree;
    }

    // The container's report of an unload report whose start failed.
    static constexpr int32_t kReportStartFailed = 201;

    void CheckFailuresReported(const std::string& what) {
        const auto& entries = host_.Trace().Entries();
        for (; checkedFirings_ < firings_.size(); ++checkedFirings_) {
            const Firing& firing = firings_[checkedFirings_];
            if (IsSilent(firing)) continue;
            bool reported = false;
            for (std::size_t i = firing.traceIndex; i < entries.size() && !reported; ++i) {
                reported = entries[i].kind == sim::TraceEntry::Kind::Error;
            }
            // A report that the trace service failed to write was tried.
            const auto reportFailed = [&](const Firing& later) { return later.name == "TraceService.WriteError"; };
            reported = reported || std::any_of(firings_.begin() + static_cast<std::ptrdiff_t>(checkedFirings_) + 1,
                                               firings_.end(), reportFailed);
            // The start of an unload report that failed before (reported by
            // the report, the export or the container's 201) and fails again
            // as it did gives the same reports, which are not written again.
            const std::string& line = firing.lastLine;
            const bool retriedReportStart =
                (line == "WzToFLR.Init():" || line == "WzToFLR.SyncRequest():" || line == "WzToFLR.WzDataPoke():" ||
                 line.starts_with("XML2ASCII.")) &&
                std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(firing.traceIndex),
                            [](const sim::TraceEntry& entry) {
                                return entry.kind == sim::TraceEntry::Kind::Error &&
                                       (entry.module == trace::kWzToFLR || entry.module == trace::kXML2ASCII ||
                                        (entry.module == trace::kRPCContainer && entry.code == kReportStartFailed));
                            });
            if (!reported && !retriedReportStart) {
                Violate(what,
                        "the failure of " + firing.name + " after \"" + firing.lastLine + "\" left no failure report");
            }
        }
    }

    // Reservations and stubs that carry no tool (a place-data write may
    // have emptied one) are no tools.
    static bool IsTool(const sim::SimPlaceAndToolStub& stub) {
        return !stub.HeldToolId().empty() && stub.HeldToolId() != RPCHandlingWorker::kReservationToolId;
    }

    // Where the tool's stubs are, for a violation's text.
    std::string PlacesOf(const std::string& key) const {
        std::string places;
        for (std::size_t c = 0; c < watched_.size(); ++c) {
            for (const int32_t placeNo : watched_[c]->TakenPlaces()) {
                const auto stub = watched_[c]->StubAt(placeNo);
                if (Key(stub->HeldToolId(), stub->HeldDuploNo()) == key) {
                    places += " container " + std::to_string(c + 1) + " place " + std::to_string(placeNo);
                }
            }
        }
        return places;
    }

    // Where a stored tool document names its tool: the first TC_TP group of
    // the document, as "//TC_TP" finds it, and its first TC_TP2 and TC_TP1.
    static StoredToolNodes FindStoredTool(const xmldom::Node& toolXml) {
        xmldom::NodeView root(toolXml);
        while (root.parent()) root = root.parent();
        xmldom::NodeView group = root.firstChild();
        while (group && !(group.isElement() && group.nameIs("TC_TP"))) group = group.nextBelow(root);
        StoredToolNodes nodes;
        for (xmldom::NodeView child = group.firstChild(); child; child = child.nextSibling()) {
            if (!child.isElement()) continue;
            if (!nodes.toolId && child.nameIs("TC_TP2")) nodes.toolId = child;
            if (!nodes.duploNo && child.nameIs("TC_TP1")) nodes.duploNo = child;
        }
        return nodes;
    }
    // The tool ("TOOL,DUPLO") the nodes name.
    static std::string StoredTool(const StoredToolNodes& nodes) {
        std::string toolId;
        if (nodes.toolId) nodes.toolId.appendText(toolId);
        std::string duplo;
        nodes.duploNo.appendText(duplo);
        char* end = nullptr;
        const long number = std::strtol(duplo.c_str(), &end, 10);
        return (nodes.toolId ? toolId : "?") + "," +
               (!duplo.empty() && *end == '\0' ? std::to_string(number) : "?" + duplo);
    }
    static std::string StoredToolOf(const xmldom::Node& toolXml) {
        return toolXml ? StoredTool(FindStoredTool(toolXml)) : "?";
    }
    // A record's stored tool, its nodes found again only when the nodes of
    // its document changed (their texts are read afresh every time): the
    // checker reads every record after every step.
    std::string CachedStoredToolOf(const ViewId& record) {
        const xmldom::Node& toolXml = record.ToolXml();
        if (!toolXml) return "?";
        const uint64_t changes = xmldom::NodeView::StructureChanges(toolXml);
        auto [it, added] = storedTools_.try_emplace(&record);
        if (added || !(it->second.toolXml == toolXml) || it->second.changes != changes) {
            it->second = {toolXml, changes, FindStoredTool(toolXml)};
        }
        return StoredTool(it->second.nodes);
    }

    // A host container's name for a violation's text, read without a host call.
    std::string NameOf(const sim::SimContainer& container) const {
        for (std::size_t c = 0; c < watched_.size(); ++c) {
            if (watched_[c].get() == &container) return "container " + std::to_string(c + 1);
        }
        return "a container";
    }

    void CheckPlacesAndRecords(const std::string& what) {
        std::set<const host::PlaceAndToolStub*> placedStubs;
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) placedStubs.insert(container->StubAt(placeNo).get());
        }
        const std::vector<ViewId*> records = RegistryRecords();
        if (storedTools_.size() > 2 * records.size()) {
            // Only the records there are now stay cached.
            std::map<const ViewId*, StoredToolCache> cache;
            for (const ViewId* record : records) {
                if (const auto it = storedTools_.find(record); it != storedTools_.end()) cache.insert(*it);
            }
            storedTools_ = std::move(cache);
        }
        for (const auto& record : records) {
            const auto* stub = dynamic_cast<const sim::SimPlaceAndToolStub*>(record->ToolStub().get());
            if (stub && IsTool(*stub) && CachedStoredToolOf(*record) != Key(stub->HeldToolId(), stub->HeldDuploNo())) {
                Violate(what, "record " + record->ViewName() + " stores tool " + StoredToolOf(record->ToolXml()) +
                                  " for the stub of tool " + Key(stub->HeldToolId(), stub->HeldDuploNo()));
            }
            if (placedStubs.contains(record->ToolStub().get())) continue;
            // A marked record stays while its report runs; the record of a
            // stub the operator took out stays until it is reported or
            // unloaded.
            if (record->ViewName() == ViewId::kUnloadToFLR && ExchangeRuns()) continue;
            if (const auto removed = removedStubs_.find(stub);
                removed != removedStubs_.end() && !removed->second.expired())
                continue;
            Violate(what, "record " + record->ViewName() + " of tool " + (stub ? stub->HeldToolId() : "?") +
                              " has no stub in a place");
        }
    }

    bool IsOpen(const void* handling) const { return std::ranges::find(openLoads_, handling) != openLoads_.end(); }

    // Every reservation in a place belongs to a load the host holds open; a
    // load released or dropped takes its reservations along (one dropped
    // may leave one whose deletion failed and was reported).
    void CheckReservations(const std::string& what) {
        AttributeReservations(nullptr);
        const bool reportedInStep = ErrorCount() > errorsAtStep_;
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) {
                const auto stub = container->StubAt(placeNo);
                if (stub->HeldToolId() != RPCHandlingWorker::kReservationToolId) continue;
                const auto it = reservations_.find(stub.get());
                const void* owner = it->second.owner;
                if (!owner || IsOpen(owner)) continue;
                const auto ending = std::ranges::find(ended_, owner, &Ending::handling);
                if (ending != ended_.end() && !ending->released && reportedInStep) {
                    it->second.owner = nullptr;  // left behind, reported
                    continue;
                }
                Violate(what, "the reservation in " + NameOf(*container) + " place " + std::to_string(placeNo) +
                                  " outlives its load (" +
                                  (ending == ended_.end() ? "ended earlier"
                                   : ending->released     ? "released"
                                                          : "dropped") +
                                  ")");
                it->second.owner = nullptr;  // told once
            }
        }
        ended_.clear();
    }
    // Reservations new in a place are the handling's whose step just ended
    // (a step in no handling's name leaves them to nobody's).
    // Only a step that changed a place can have made one.
    void AttributeReservations(const void* handling) {
        std::vector<uint64_t> revisions;
        for (const auto& container : watched_) revisions.push_back(container->Revision());
        if (revisions == attributedRevisions_) return;
        attributedRevisions_ = std::move(revisions);
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) {
                const auto stub = container->StubAt(placeNo);
                if (stub->HeldToolId() != RPCHandlingWorker::kReservationToolId) continue;
                auto [it, added] = reservations_.try_emplace(stub.get(), Reservation{stub, handling});
                if (!added && it->second.stub.expired()) it->second = {stub, handling};
            }
        }
    }

    // How often the host computer was sent each tool ("-|FN|TOOL,DUPLO|PATH"),
    // counting the pokes it took since the last check.
    const std::map<std::string, int>& Reported() {
        if (!pokes_) return reported_;
        const auto& pokes = *pokes_;
        for (; pokesSeen_ < pokes.size(); ++pokesSeen_) {
            const auto& poke = pokes[pokesSeen_];
            // Only unload reports (27) end the component's care of a tool;
            // an unloaded tool is back in the host's care already.
            if (poke.item != "R_DATA_H" || !poke.value.starts_with("-|27|")) continue;
            const std::size_t first = poke.value.find('|');
            const std::size_t second = poke.value.find('|', first + 1);
            const std::size_t third = poke.value.find('|', second + 1);
            if (third == std::string::npos) continue;
            ++reported_[poke.value.substr(second + 1, third - second - 1)];
        }
        return reported_;
    }

    // Whether a stub in a place is one the checker has not seen in a place
    // before (a stub it saw that has gone may share its address).
    bool IsNewStub(const std::shared_ptr<sim::SimPlaceAndToolStub>& stub) {
        auto [it, added] = seenStubs_.try_emplace(stub.get(), stub);
        if (added) return true;
        if (!it->second.expired()) return false;
        it->second = stub;
        return true;
    }

    // What the count of tools is made of: the host's places, the pokes and
    // failure reports so far, whether an exchange runs, and the tools handed
    // over, taken back and requested. A step that changed none of them
    // leaves the count as the last check found it.
    struct ToolsInput {
        std::vector<uint64_t> revisions;
        std::size_t pokes = 0;
        std::size_t errors = 0;
        bool running = false;
        friend bool operator==(const ToolsInput&, const ToolsInput&) = default;
    };
    bool ToolsInputChanged() {
        ToolsInput input{{}, pokes_ ? pokes_->size() : 0, ErrorCount(), ExchangeRuns()};
        for (const auto& container : watched_) input.revisions.push_back(container->Revision());
        const bool changed = custodyChanged_ || input != toolsInput_;
        toolsInput_ = std::move(input);
        custodyChanged_ = false;
        return changed;
    }

    void CheckToolsAccountedFor(const std::string& what) {
        if (!ToolsInputChanged()) return;
        // A requested tool arrives as a stub new in a place whose record is
        // not marked for a report: a load's stub is marked at once. Counting
        // arrivals by the number of places instead took the stub of a loaded
        // copy whose report the host computer had taken, but which had not
        // ended yet, for the requested tool.
        std::set<const host::PlaceAndToolStub*> markedStubs;
        std::map<const host::PlaceAndToolStub*, Recorded> recorded;
        for (const auto& watched : components_) {
            const auto component = watched.lock();
            if (!component) continue;
            (void)component->ViewIds().FindViewId([&](ViewId& record) {
                if (record.ViewName() == ViewId::kUnloadToFLR) markedStubs.insert(record.ToolStub().get());
                if (auto stub = std::dynamic_pointer_cast<sim::SimPlaceAndToolStub>(record.ToolStub()))
                    recorded[stub.get()] = {stub, component};
                return false;  // every record
            });
        }
        // A stub whose record went while the host keeps the stub in its
        // place is the host's from then on: the host refused its deletion
        // (reported), the container that made the record has gone, or the
        // operator moved the stub out of that container.
        const bool failureReported = ErrorCount() > errorsAtRecordsSeen_;
        for (const auto& [address, earlier] : recordedStubs_) {
            const auto stub = earlier.stub.lock();
            if (!stub || recorded.contains(address) || !sim::SimContainer::IsPlaced(*stub)) continue;
            const auto moved = removedStubs_.find(stub.get());
            const bool movedAway = moved != removedStubs_.end() && !moved->second.expired();
            if (!failureReported && !earlier.component.expired() && !movedAway) continue;
            // With its container gone, the tool is back in the host's care.
            if (earlier.component.expired() && IsTool(*stub)) HandedBack(stub->HeldToolId(), stub->HeldDuploNo());
            HostKept(stub);
        }
        recordedStubs_ = std::move(recorded);
        errorsAtRecordsSeen_ = ErrorCount();
        std::map<std::string, int> placed;
        std::map<std::string, int> arrivals;
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) {
                const auto stub = container->StubAt(placeNo);
                const bool isNew = IsNewStub(stub);
                if (!IsTool(*stub) || IsHostKept(*stub)) continue;
                const std::string key = Key(stub->HeldToolId(), stub->HeldDuploNo());
                // Only a request of this container places a tool of its own
                // accord, and only the tool it asked for.
                int& requested = requested_[container.get()][key];
                if (isNew && !markedStubs.contains(stub.get()) && !recordedStubs_.contains(stub.get()) &&
                    failureReported && requested > 0) {
                    // A request whose record could not be made (reported)
                    // leaves its tool in its place without one: the host's.
                    --requested;
                    Custody& custody = tools_[key];
                    if (custody.fetching > 0) --custody.fetching;
                    HostKept(stub);
                    continue;
                }
                ++placed[key];
                if (!isNew || markedStubs.contains(stub.get())) continue;
                ++arrivals[key];
                if (requested > 0) {
                    --requested;
                } else {
                    Violate(what, "tool " + key + " arrived in " + NameOf(*container) + " place " +
                                      std::to_string(placeNo) + " with no record to report it and no request for it");
                }
            }
        }
        const std::map<std::string, int>& reported = Reported();
        const auto countOf = [](const std::map<std::string, int>& counts, const std::string& key) {
            const auto it = counts.find(key);
            return it == counts.end() ? 0 : it->second;
        };
        for (const auto& [key, count] : placed) {
            Custody& custody = tools_[key];
            const int arrived = std::min(countOf(arrivals, key), custody.fetching);
            if (arrived > 0) {
                // Tools missing since a failure reported in this very step
                // are written off before the arrival starts a new count.
                const int accountedBefore = count - arrived + countOf(reported, key);
                if (ErrorCount() > custody.errorsAtHandover) custody.handed = std::min(custody.handed, accountedBefore);
                custody.fetching -= arrived;
                TakeIntoCare(custody, arrived);
            }
            // A load that failed after placing its stub leaves the stub
            // (reported): the host may then load the tool once more.
            if (count > 1 && custody.handed < count && ErrorCount() == custody.errorsAtHandover) {
                Violate(what, "tool " + key + " is in " + std::to_string(count) + " places:" + PlacesOf(key) +
                                  ", in care " + std::to_string(custody.handed));
            }
        }
        // Only a tool handed over or taken back since, or in a place at the
        // last check, can have gone missing: the others are looked at no
        // more, so that a long shift's check stays as small as its magazines.
        const bool running = ExchangeRuns();
        std::set<std::string> unsettled;
        for (const auto& [key, count] : placed) unsettled.insert(key);
        unsettled.merge(unsettled_);
        unsettled_.clear();
        for (const std::string& key : unsettled) {
            Custody& custody = tools_[key];
            const int accounted = countOf(placed, key) + countOf(reported, key);
            if (countOf(placed, key) > 0) unsettled_.insert(key);
            if (accounted >= custody.handed) continue;
            if (ErrorCount() > custody.errorsAtHandover) {
                // The tools missing are named in the failure reported since:
                // written off at once (also while an exchange runs), so that
                // a later handover of the same tool, which starts a new count
                // of failures, does not take them for lost.
                custody.handed = accounted;
                continue;
            }
            if (running) {
                unsettled_.insert(key);
                continue;
            }
            Violate(what, "tool " + key + " is lost: in no place, not sent to the host computer, in no failure report");
        }
    }

    sim::SimHost& host_;
    const std::vector<sim::HostComputer::Poked>* pokes_;
    std::vector<std::shared_ptr<sim::SimContainer>> watched_;
    std::vector<std::shared_ptr<sim::SimContainer>> ready_;
    std::vector<std::weak_ptr<RPCContainer>> components_;
    std::map<std::string, Custody> tools_;
    bool custodyChanged_ = false;  // a tool handed over, taken back or requested since the last count
    ToolsInput toolsInput_;
    std::map<const ViewId*, StoredToolCache> storedTools_;
    std::vector<uint64_t> attributedRevisions_;  // of the places when reservations were last attributed
    // Tools to look at in the next check whether they are placed then or not.
    std::set<std::string> unsettled_;
    std::vector<Bound> bound_;
    // Requests started by each container and not yet arrived, by tool.
    std::map<const sim::SimContainer*, std::map<std::string, int>> requested_;
    std::map<const sim::SimPlaceAndToolStub*, std::weak_ptr<sim::SimPlaceAndToolStub>> removedStubs_;
    struct Kept {
        std::weak_ptr<sim::SimPlaceAndToolStub> stub;
        std::string tool;
    };
    std::map<const sim::SimPlaceAndToolStub*, Kept> hostKept_;
    // The stubs the records held at the last count of the tools, and the
    // reports made by then.
    struct Recorded {
        std::weak_ptr<sim::SimPlaceAndToolStub> stub;
        std::weak_ptr<RPCContainer> component;
    };
    std::map<const host::PlaceAndToolStub*, Recorded> recordedStubs_;
    std::size_t errorsAtRecordsSeen_ = 0;
    std::map<const sim::SimPlaceAndToolStub*, Reservation> reservations_;
    std::vector<const void*> openLoads_;
    std::vector<Ending> ended_;
    std::vector<const void*> actors_;  // the handlings of the steps running, outermost first
    std::size_t errorsAtStep_ = 0;
    std::size_t reportsRefused_ = 0;  // reports the trace service failed to write
    std::size_t entriesSeen_ = 0;
    std::size_t errorsSeen_ = 0;
    std::map<std::string, int> reported_;
    std::size_t pokesSeen_ = 0;
    std::vector<Firing> firings_;
    std::map<const host::PlaceAndToolStub*, std::weak_ptr<sim::SimPlaceAndToolStub>> seenStubs_;
    std::size_t checkedFirings_ = 0;
    std::vector<std::string> violations_;
    std::ostream* log_ = nullptr;
    std::size_t entriesLogged_ = 0;
    std::size_t pokesLogged_ = 0;
    std::size_t firingsLogged_ = 0;
    std::string placesLogged_;
};

}  // namespace kestwick::test
