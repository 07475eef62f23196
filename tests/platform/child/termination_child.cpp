// A program that holds what a terminating signal must clean up, for the signal tests:
//   termination_child FOLDER [hang]
// installs the handler, starts an atomic file in FOLDER and prints its temporary path; with
// "hang" it also registers a clean-up action that never finishes. Then it waits for a signal.
#include "platform/AtomicFile.h"
#include "platform/Termination.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char **argv) {
    using namespace vestra::platform;
    InstallTerminationHandler(std::chrono::milliseconds(500));
    if (argc < 2)
        return 64;
    TAtomicFile file(std::string(argv[1]) + "/out.xml");
    file.Write("partial");
    vestra::platform::CleanupToken hang;
    if (argc > 2 && std::string(argv[2]) == "hang")
        hang = RegisterCleanupAction([] { std::this_thread::sleep_for(std::chrono::hours(1)); },
                                     "could not finish");
    const CleanupToken quick = RegisterCleanupAction([] { std::cerr << "quick ran\n"; }, "", true);
    std::cout << file.TempPath() << std::endl;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
