#include "app/ScanArchiving.h"

#include "app/FormView.h"
#include "archive/SurveyArchive.h"
#include "core/CommandFailure.h"
#include "core/Settings.h"

#include <filesystem>
#include <stdexcept>

namespace ds {

ScanArchiving::ScanArchiving(const Settings& settings) : settings_(settings) {}
ScanArchiving::~ScanArchiving() = default;

std::unique_ptr<SurveyArchive> ScanArchiving::open() {
    // A refused archiveDir is lost, and the default archive must not stand in for it silently.
    if (settings_.refused.count("archiveDir"))
        throw std::runtime_error("the setting archiveDir was refused");
    const std::string folder = settings_.archiveDir.empty()
                                   ? defaultArchiveDir(processEnvironment())
                                   : settings_.archiveDir;
    auto archive = std::make_unique<SurveyArchive>(folder);
    // Once per run, before this run adds anything: what a killed earlier run left behind.
    if (!cleanedUp_) {
        archive->cleanUp();
        cleanedUp_ = true;
    }
    return archive;
}

void ScanArchiving::prepare() {
    lastArchived_.reset();
    prepared_.reset();
    prepareFailure_.clear();
    if (!enabled_)
        return;
    try {
        prepared_ = open();
    } catch (const std::exception& failure) {
        prepareFailure_ = failure.what();
    }
}

void ScanArchiving::archive(const CompletedScan& scan, FormView& form) {
    lastArchived_.reset();
    if (!enabled_)
        return;
    // A bad archiveKeep must not cost the survey: it is archived, and only the trimming waits.
    std::optional<int> keep;
    std::string keepProblem;
    try {
        keep = archiveKeepCount(settings_);
    } catch (const CommandFailure& failure) {
        keepProblem = failure.what();
    }
    std::int64_t id = 0;
    // What prepare() opened (or why it could not) serves this scan alone.
    std::unique_ptr<SurveyArchive> archive = std::move(prepared_);
    const std::string prepareFailure = std::move(prepareFailure_);
    prepareFailure_.clear();
    try {
        if (!prepareFailure.empty())
            throw std::runtime_error(prepareFailure);
        if (!archive)
            archive = open();
        auto survey = archivedSurveyOf(scan.record, scan.entries, scan.unitAnswer, seed_);
        // A position typed over the one from GNSS is a typed position.
        if (gnss_ && scan.entries.form_no_field == gnss_->latitudeText &&
            scan.entries.contact_no_field == gnss_->longitudeText)
            survey.gnss = gnss_->fix;
        id = archive->add(survey, std::filesystem::current_path());
        lastArchived_ = id;
        lastArchiveFolder_ = archive->folder().string();
        if (keep)
            archive->keepNewest(*keep);
    } catch (const std::exception& failure) {
        if (id == 0)
            form.showStatus(std::string("This survey was not archived: ") + failure.what(),
                            FailureKind::Warning);
        else
            keepProblem = failure.what();
    }
    if (id != 0 && archivedHook_)
        archivedHook_();
    if (id != 0 && !keepProblem.empty())
        form.showStatus("Survey " + std::to_string(id) +
                            " archived, but older surveys were not removed: " + keepProblem,
                        FailureKind::Warning);
}

} // namespace ds
