// The demo: one shift of a tool magazine run by the component, which the
// stand-in host loads by its class name, with the host computer in-process
// or behind flr-server. Exits 0 when every step ended as expected, 1
// otherwise (naming the steps), 2 on wrong usage.
#include <exception>
#include <iomanip>
#include <iostream>

#include <kestwick/base/Error.h>
#include "apps/kestwick-demo/Interrupt.h"
#include "apps/kestwick-demo/Options.h"
#include "apps/kestwick-demo/Scene.h"
#include "apps/kestwick-demo/Shift.h"
#include "apps/kestwick-demo/Tables.h"

namespace {

using namespace kestwick;

// The summary: each step's verdict, the host computer's tool store and the
// failed steps; gives whether every step ended as expected.
bool Summarise(const std::vector<demo::StepOutcome>& outcomes, const demo::Scene& scene) {
    std::cout << "\n== Summary\n";
    bool allExpected = true;
    for (const demo::StepOutcome& outcome : outcomes) {
        std::cout << "    " << (outcome.problems.empty() ? "ok      " : "FAILED  ") << std::setw(2) << outcome.number
                  << ". " << outcome.title << "\n";
        allExpected = allExpected && outcome.problems.empty();
    }
    std::cout << "  reports to the host computer:\n";
    for (const demo::Poke& poke : scene.Link().Pokes()) {
        if (poke.item == "R_DATA_H") std::cout << "    " << poke.value << "\n";
    }
    if (const sim::HostComputer* computer = scene.Computer()) {
        std::cout << "  the host computer's tool store now:\n";
        demo::PrintToolStore(std::cout, *computer);
    } else {
        std::cout << "  the host computer's tool store: the --tools folder of " << scene.HostComputerName() << "\n";
    }
    for (const demo::StepOutcome& outcome : outcomes) {
        if (outcome.problems.empty()) continue;
        std::cerr << "kestwick-demo: step " << outcome.number << " (" << outcome.title << ") did not end as expected";
        for (const std::string& problem : outcome.problems)
            std::cerr << (&problem == &outcome.problems.front() ? ": " : "; ") << problem;
        std::cerr << "\n";
    }
    return allExpected;
}

}  // namespace

int main(int argc, char** argv) {
    const demo::Options options = demo::ParseOptions(argc, argv);
    demo::TakeTerminationSignals();
    try {
        demo::Scene scene(options);
        demo::RemoveOnTermination(scene.Folder());
        demo::PrintLegend(std::cout);
        demo::Shift shift(scene, std::cout);
        const std::vector<demo::StepOutcome> outcomes = shift.Play();
        const bool allExpected = Summarise(outcomes, scene);
        // A shift whose account could not be written did not show anything.
        if (!std::cout.flush()) {
            std::cerr << "kestwick-demo: standard output: write failed\n";
            return 1;
        }
        return allExpected ? 0 : 1;
    } catch (const Error& error) {
        std::cerr << "kestwick-demo: " << error.description << " (" << error.number << ")\n";
    } catch (const std::exception& error) {
        std::cerr << "kestwick-demo: " << error.what() << "\n";
    }
    return 1;
}
