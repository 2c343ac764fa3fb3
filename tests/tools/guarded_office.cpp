// One office process under its guard, as the office module starts it, and nothing
// more: no LibreOffice, no connection.
//
//   guarded_office PROGRAM SOCKET...
//
// Starts PROGRAM (with no arguments) under a guard that is told the SOCKET paths,
// prints "started" and then waits until it is killed, so that the test can end it
// the ways a program ends.
#include "OfficeProcess.h"

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: guarded_office PROGRAM SOCKET...\n");
        return 2;
    }
    const std::vector<std::string> sockets(argv + 2, argv + argc);
    vennamor::OfficeProcess office;
    try {
        office.start(argv[1], {}, {"PATH=/usr/bin:/bin"}, 2, -1, sockets);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
