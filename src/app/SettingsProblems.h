// Start-up report of settings values that were refused or lines that were ignored, so the
// operator learns of them before a command needs the setting.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ds {

class FormView;

// Writes each problem to warnings as "program: problem" and, when there is a form, shows them
// all on one line in its status label.
void reportSettingsProblems(const std::vector<std::string>& problems, const std::string& program,
                            std::ostream& warnings, FormView* form);

} // namespace ds
