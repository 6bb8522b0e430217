#pragma once

// The records the converter writes, as ov-query-id --extra-fields 4 reads
// them: time, user, database and duration in microseconds, each ended by a
// tab, then the statement and a NUL byte.
//
// Bytes that would break that shape are written as spaces: a tab, line
// feed, carriage return or NUL inside a field (which would shift the
// fields or break the filter's output line), and a NUL inside a statement
// (which would end the record early). The digest takes NUL as white space,
// so a statement's query ID is the same either way, but for a NUL inside a
// quoted name, which no server allows in a name.

#include <string>

#include "logs/record.h"

namespace ov::records {

// Appends one record; a record with an empty statement is left out.
void appendRecord(std::string& out, const logs::Record& record);

}  // namespace ov::records
