/*
 * Turns a failure kind into a colour name; a value that matches no case leaves the switch and
 * becomes red.
 */
#include "ui/FailureColours.h"

namespace ds {

const char* failureBackground(FailureKind kind) {
    switch (kind) {
    case FailureKind::Error:
    case FailureKind::UnitUnreachable:
        return "red";
    case FailureKind::FormEmpty:
        return "purple";
    case FailureKind::Warning:
        return "orange";
    case FailureKind::Done:
        return "dark green";
    }
    return "red";
}

} // namespace ds
