// What must hold after every step a host takes with the component, whatever
// failed in the step: nothing reached the host as an exception, every failed
// host call left a failure report (except the silent ones below), host
// places and registry records agree, every tool handed over is accounted
// for, a container with no exchange running is ready (State 2), and once the
// host has freed and dropped everything no instance is left.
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

#include "common/InstanceCounters.h"
#include "common/ViewRegistry.h"
#include "container/RPCContainer.h"
#include "handling/RPCHandlingWorker.h"
#include "placedata/ViewId.h"
#include "sim/flr/HostComputer.h"
#include "sim/host/SimHost.h"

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
        if (initialised) ready_.push_back(container);
    }
    void Unwatch(const std::shared_ptr<sim::SimContainer>& container) { std::erase(ready_, container); }

    // A tool the component took into its care: loaded into one of its
    // places, or (Fetching) requested for a selection, which is in its care
    // once it has arrived in a place.
    // A tool without identifier is no tool.
    void HandedOver(const std::string& toolId, int16_t duploNo) {
        if (!toolId.empty()) TakeIntoCare(tools_[Key(toolId, duploNo)], 1);
    }
    void Fetching(const std::string& toolId, int16_t duploNo) {
        if (!toolId.empty()) ++tools_[Key(toolId, duploNo)].fetching;
    }
    // A tool the host took back with an unload: it is in the host's care
    // again (its report to the host computer is only for information).
    void HandedBack(const std::string& toolId, int16_t duploNo) {
        if (!toolId.empty()) --tools_[Key(toolId, duploNo)].handed;
    }
    // Load handlings the host holds open (not freed, not dropped): each may
    // hold one reservation stub.
    void SetOpenLoads(int count) { openLoads_ = count; }

    // Runs one host action: anything it throws is a violation.
    template <class Action>
    void Step(const std::string& what, Action&& action) {
        if (log_) *log_ << what << "\n";
        try {
            action();
        } catch (const std::exception& error) {
            Violate(what, std::string("the host got an exception: ") + error.what());
        } catch (...) {
            Violate(what, "the host got an exception");
        }
        if (log_) LogWhatHappened();
        Check(what);
    }

    // The invariants that hold after every step.
    void Check(const std::string& what) {
        CheckFailuresReported(what);
        CheckPlacesAndRecords(what);
        CheckToolsAccountedFor(what);
    }
    // Also what holds once the host's clock has run past the container's
    // next unload tick with no fault armed: a container with no exchange
    // running is ready.
    void CheckSettled(const std::string& what) {
        Check(what);
        if (ExchangeRuns()) return;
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
        bool afterReport = false;    // the entry written last before it is a failure report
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

    // Failure reports written so far, counting those since the last call.
    std::size_t ErrorCount() {
        const auto& entries = host_.Trace().Entries();
        if (entries.size() < entriesSeen_) entriesSeen_ = errorsSeen_ = 0;  // the trace was cleared
        for (; entriesSeen_ < entries.size(); ++entriesSeen_) {
            if (entries[entriesSeen_].kind == sim::TraceEntry::Kind::Error) ++errorsSeen_;
        }
        return errorsSeen_;
    }

    void Fired(std::string_view name) {
        const auto& entries = host_.Trace().Entries();
        Firing firing{std::string(name),
                      entries.size(),
                      {},
                      {},
                      !entries.empty() && entries.back().kind == sim::TraceEntry::Kind::Error};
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

    // Reservations whose deletion failed (any host call of it: reading the
    // stub or deleting the place).
    int ReservationsLeft() const {
        return static_cast<int>(std::ranges::count_if(firings_, [](const Firing& firing) {
            return firing.lastLine.starts_with("RPCHandlingWorker.PlaceReservingDelete()");
        }));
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
            if (!reported) Violate(what, "the failure of " + firing.name + " left no failure report");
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

    void CheckPlacesAndRecords(const std::string& what) {
        int reservations = 0;
        std::set<const host::PlaceAndToolStub*> placedStubs;
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) {
                const auto stub = container->StubAt(placeNo);
                placedStubs.insert(stub.get());
                if (stub->HeldToolId() == RPCHandlingWorker::kReservationToolId) ++reservations;
            }
        }
        // A release whose deletion of the reservation failed (reported)
        // leaves it in the place for the host to remove.
        if (reservations > openLoads_ + ReservationsLeft()) {
            Violate(what, std::to_string(reservations) + " reservation stubs for " + std::to_string(openLoads_) +
                              " open loads");
        }
        for (const auto& record : RegistryRecords()) {
            if (placedStubs.contains(record->ToolStub().get())) continue;
            // A marked record stays while its report runs.
            if (record->ViewName() == ViewId::kUnloadToFLR && ExchangeRuns()) continue;
            const auto* stub = dynamic_cast<const sim::SimPlaceAndToolStub*>(record->ToolStub().get());
            Violate(what, "record " + record->ViewName() + " of tool " + (stub ? stub->HeldToolId() : "?") +
                              " has no stub in a place");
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

    void CheckToolsAccountedFor(const std::string& what) {
        // A requested tool arrives as a stub new in a place whose record is
        // not marked for a report: a load's stub is marked at once. Counting
        // arrivals by the number of places instead took the stub of a loaded
        // copy whose report the host computer had taken, but which had not
        // ended yet, for the requested tool.
        std::set<const host::PlaceAndToolStub*> markedStubs;
        for (const auto& record : RegistryRecords()) {
            if (record->ViewName() == ViewId::kUnloadToFLR) markedStubs.insert(record->ToolStub().get());
        }
        std::map<std::string, int> placed;
        std::map<std::string, int> arrivals;
        for (const auto& container : watched_) {
            for (const int32_t placeNo : container->TakenPlaces()) {
                const auto stub = container->StubAt(placeNo);
                const bool isNew = IsNewStub(stub);
                if (!IsTool(*stub)) continue;
                const std::string key = Key(stub->HeldToolId(), stub->HeldDuploNo());
                ++placed[key];
                if (isNew && !markedStubs.contains(stub.get())) ++arrivals[key];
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
        const bool running = ExchangeRuns();
        for (auto& [key, custody] : tools_) {
            const int accounted = countOf(placed, key) + countOf(reported, key);
            if (accounted >= custody.handed) continue;
            if (ErrorCount() > custody.errorsAtHandover) {
                // The tools missing are named in the failure reported since:
                // written off at once (also while an exchange runs), so that
                // a later handover of the same tool, which starts a new count
                // of failures, does not take them for lost.
                custody.handed = accounted;
                continue;
            }
            if (running) continue;
            Violate(what, "tool " + key + " is lost: in no place, not sent to the host computer, in no failure report");
        }
    }

    sim::SimHost& host_;
    const std::vector<sim::HostComputer::Poked>* pokes_;
    std::vector<std::shared_ptr<sim::SimContainer>> watched_;
    std::vector<std::shared_ptr<sim::SimContainer>> ready_;
    std::vector<std::weak_ptr<RPCContainer>> components_;
    std::map<std::string, Custody> tools_;
    int openLoads_ = 0;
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
