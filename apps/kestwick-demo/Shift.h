// One shift of the magazine, step by step: each step drives the component
// as the host and the operator would, prints what happened (the values poked
// to the host computer, the component's error reports, what the host saw)
// with a table of the magazine's places, and notes what did not end as
// expected.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "apps/kestwick-demo/Scene.h"
#include "sim/host/SimSelectionView.h"

namespace kestwick::demo {

struct StepOutcome {
    int number = 0;
    std::string title;
    std::vector<std::string> problems;  // empty: the step ended as expected
};

class Shift {
public:
    Shift(Scene& scene, std::ostream& out);

    // Plays every step in order; a failed start ends the shift there.
    std::vector<StepOutcome> Play();

private:
    class Step;

    // Runs one step's body and prints its account.
    bool Run(const std::string& title, void (Shift::*body)(Step&));

    void Start(Step& step);
    void FirstSelection(Step& step);
    void FetchDrill(Step& step);
    void FetchMill(Step& step);
    void PlaceData(Step& step);
    void Load(Step& step);
    void ReportLoad(Step& step);
    void Unload(Step& step);
    void BusyHostComputer(Step& step);
    void FetchAfterBusy(Step& step);
    void End(Step& step);

    // The operator selects a tool in the tool view, at a time of its own.
    void Select(const std::string& toolId, int16_t duploNo);
    // Selects a tool and waits until it has arrived in the magazine.
    void Fetch(Step& step, const std::string& toolId, int16_t duploNo);
    // Runs the host until the magazine's State has gone through 1 back to 2
    // within this step, for at most a minute; otherwise notes that the
    // transfer (what: "request", "report") did not start or did not end.
    bool AwaitTransfer(Step& step, const std::string& what);
    // The place of the magazine holding that tool; 0 if none.
    int32_t PlaceOf(const std::string& toolId, int16_t duploNo) const;

    Scene& scene_;
    std::ostream& out_;
    std::shared_ptr<sim::SimSelectionView> toolView_;
    double selectionTime_;
    std::vector<StepOutcome> outcomes_;
};

}  // namespace kestwick::demo
