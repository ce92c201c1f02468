// What every program of the suite says on its command line: its version, and a usage error as
// one line with a pointer to --help.
#pragma once

#include "core/ProgramVersion.h"

#include <iostream>
#include <ostream>
#include <string_view>

namespace ds {

constexpr int kUsageStatus = 2;

// "PROGRAM (Depth Survey) VERSION" and a line end.
inline void printVersion(std::ostream& out, std::string_view program) {
    out << program << " (Depth Survey) " << DS_PROGRAM_VERSION << '\n';
}

// --help (or -h) prints the usage, --version the version, both on standard output: true when arg
// was one of them and the program ends here with status 0.
inline bool answersHelpOrVersion(std::string_view arg, std::string_view usage,
                                 std::string_view program) {
    if (arg == "--help" || arg == "-h") {
        std::cout << usage;
        return true;
    }
    if (arg == "--version") {
        printVersion(std::cout, program);
        return true;
    }
    return false;
}

// One line naming the fault, one pointing at the help; gives the exit status of bad usage. err is
// standard error as it is: the second line names no program.
inline int usageError(std::ostream& err, std::string_view program, std::string_view message) {
    err << program << ": " << message << '\n' << "Try '" << program << " --help'\n";
    err.flush();
    return kUsageStatus;
}

} // namespace ds
