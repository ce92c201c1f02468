/*
 * Turns the list of problems into stream lines and one joined status text in a single pass; an
 * empty list leaves the form's status as it was.
 */
#include "app/SettingsProblems.h"

#include "app/FormView.h"

#include <ostream>

namespace ds {

void reportSettingsProblems(const std::vector<std::string>& problems, const std::string& program,
                            std::ostream& warnings, FormView* form) {
    std::string line;
    for (const auto& problem : problems) {
        warnings << program << ": " << problem << '\n';
        line += (line.empty() ? "" : "; ") + problem;
    }
    warnings.flush();
    if (form && !line.empty())
        form->showStatus(line, FailureKind::Error);
}

} // namespace ds
