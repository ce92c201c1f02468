// Keeps every scan that wrote its report in the survey archive. The archive is never a reason to
// lose a scan: when it cannot be written, the form says so and why, and the scan goes on.
#pragma once

#include "app/ProfileScan.h"
#include "archive/GnssFix.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ds {

class FormView;
class SurveyArchive;
struct Settings;

class ScanArchiving {
public:
    explicit ScanArchiving(const Settings& settings);
    ~ScanArchiving();

    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The seed given for the run, kept with each survey so the scan can be made again.
    void setSeed(std::optional<std::uint64_t> seed) { seed_ = seed; }
    // The fix behind the position last written into the form from GNSS, and the entry texts it
    // wrote: a scan whose Latitude and Longitude still read so keeps the fix with its survey.
    void setGnssPosition(GnssFix fix, std::string latitudeText, std::string longitudeText) {
        gnss_ =
            GnssPositionTexts{std::move(fix), std::move(latitudeText), std::move(longitudeText)};
    }

    // Runs after each survey this archives (the team archive's upload starts there). Must not
    // throw.
    void setArchivedHook(std::function<void()> hook) { archivedHook_ = std::move(hook); }

    // Opens the archive ahead of archive(), and once per run removes what a killed earlier run
    // left behind, while the scan still waits for its last figure. Never throws: a failure is
    // kept for archive() to show. An archive opened for a scan that fails stays open until the
    // next prepare().
    void prepare();

    // Archives the working folder's files with the scan's values into the setting archiveDir;
    // a failure shows "This survey was not archived: <why>" on the form. Never throws.
    void archive(const CompletedScan& scan, FormView& form);

    // The number the last archive() gave its survey, and the archive's folder; none when it
    // archived nothing.
    std::optional<std::int64_t> lastArchived() const { return lastArchived_; }
    const std::string& lastArchiveFolder() const { return lastArchiveFolder_; }

private:
    std::unique_ptr<SurveyArchive> open();

    const Settings& settings_;
    std::unique_ptr<SurveyArchive> prepared_;
    std::string prepareFailure_;
    bool enabled_ = true;
    bool cleanedUp_ = false;
    std::optional<std::uint64_t> seed_;
    std::optional<std::int64_t> lastArchived_;
    std::string lastArchiveFolder_;
    std::function<void()> archivedHook_;
    struct GnssPositionTexts {
        GnssFix fix;
        std::string latitudeText;
        std::string longitudeText;
    };
    std::optional<GnssPositionTexts> gnss_;
};

} // namespace ds
