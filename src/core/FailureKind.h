// What a message in the status label reports. Commands say what happened; the window decides how
// each kind looks.
#pragma once

namespace ds {

enum class FailureKind {
    // The command could not do its work (the usual case).
    Error,
    // The field unit did not answer: its network could not be reached or its probe failed.
    UnitUnreachable,
    // Every entry of the form is empty, so there is nothing to scan.
    FormEmpty,
    // The command's work stands, but a step after it did not succeed (archiving a scan).
    Warning,
    // Not a failure: a step beside the scan ended well (Position from GNSS, the team upload).
    Done,
};

} // namespace ds
