/*
 * Checks that reporting settings problems writes each one to the given stream on its own line
 * after the program's name, and shows them joined by "; " in the form's status label when there is
 * a form.
 */
#include "app/SettingsProblems.h"

#include "ui/FormWindow.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <sstream>

namespace {

TEST(SettingsProblems, NamedOnStandardErrorAndInTheStatusLabelAtStartUp) {
    ds::FormWindow window({});
    const QString startText = window.error->text();
    std::ostringstream warnings;
    ds::reportSettingsProblems({}, "depthsurvey", warnings, &window);
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(window.error->text(), startText);

    const std::vector<std::string> problems = {
        "Setting makerSite in /x/settings.ini holds a comma: enclose the value in double quotes",
        "/x/settings.ini line 7: unknown setting smtpserver (ignored)"};
    ds::reportSettingsProblems(problems, "depthsurvey", warnings, &window);
    EXPECT_EQ(warnings.str(),
              "depthsurvey: " + problems[0] + "\ndepthsurvey: " + problems[1] + "\n");
    EXPECT_EQ(window.error->text().toStdString(), problems[0] + "; " + problems[1]);

    std::ostringstream headless;
    ds::reportSettingsProblems(problems, "depthsurvey-scan", headless, nullptr);
    // A null window leaves the stream as the only output. rfind with position 0 can match at the
    // very start alone, so 0u proves the prefix.
    EXPECT_EQ(headless.str().rfind("depthsurvey-scan: Setting makerSite", 0), 0u);
}

} // namespace
