#pragma once

// Parenthesis rules of the digest core: IN lists and value lists collapse to
// one '?', PostgreSQL array subscripts to "[?]", a parenthesised group that
// repeats the text before it is removed, and a SELECT in parentheses or first
// in an IN list is digested by a nested core call and copied back.
//
// Every function works on the calling core's ScanState. A rule that needs a
// nested core call fills st.call and returns Step::Call; the core's driver
// runs the call on the view st.buf + st.call.start and then calls the matching
// after...() function with its result.

#include "digest/scan_state.h"

namespace ov::digest {

// After the core wrote '(' (and the INSERT check did not end the digest):
// IN lists, value lists (VALUES, VALUE, FIELD) and plain groups. May ask for
// a nested call for a "select" that opens an IN list.
Step openParenRule(ScanState& st);

// Resumes an IN list whose first word "select" was digested by a nested call.
Step afterInListSubquery(ScanState& st, const NestedResult& res);

// After the core wrote ')'. In a nested call at depth 0 the parenthesis ends
// the subquery: it is removed again and Step::Finish is returned.
Step closeParenRule(ScanState& st);

// After the core wrote '[' behind "array" (PostgreSQL).
void arraySubscriptRule(ScanState& st);

// Removes a group that repeats the text between the previous closing
// parenthesis and itself; then records writePos as a closing mark.
void repeatedGroups(ScanState& st);

// After the word "select" was written right after '(': asks for a nested
// call from that word.
Step subqueryRule(ScanState& st);

// Copies back the digest of a parenthesised subquery.
Step afterParenSubquery(ScanState& st, const NestedResult& res);

}  // namespace ov::digest
