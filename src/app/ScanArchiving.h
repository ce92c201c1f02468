// Keeps every scan that wrote its report in the survey archive. The archive is never a reason to
// lose a scan: when it cannot be written, the form says so and why, and the scan goes on.
#pragma once

#include "app/ProfileScan.h"

#include <cstdint>
#include <optional>

namespace ds {

class FormView;
struct Settings;

class ScanArchiving {
public:
    explicit ScanArchiving(const Settings& settings) : settings_(settings) {}

    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The seed given for the run, kept with each survey so the scan can be made again.
    void setSeed(std::optional<std::uint64_t> seed) { seed_ = seed; }

    // Archives the working folder's files with the scan's values into the setting archiveDir;
    // a failure shows "This survey was not archived: <why>" on the form. Never throws.
    void archive(const CompletedScan& scan, FormView& form);

private:
    const Settings& settings_;
    bool enabled_ = true;
    bool cleanedUp_ = false;
    std::optional<std::uint64_t> seed_;
};

} // namespace ds
