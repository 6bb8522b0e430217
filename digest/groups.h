#pragma once

// Bookkeeping of the opening and closing marks behind the repeated-group
// rule (repeatedGroups, declared in digest/lists.h).

#include "digest/scan_state.h"

namespace ov::digest {

// Appends writePos to openMarks (every '(' handled by the parenthesis rules).
void recordOpenMark(ScanState& st);

}  // namespace ov::digest
