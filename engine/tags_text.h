#pragma once

#include <string>

#include "digest/tag.h"

namespace ov::engine {

// Appends the text form of a tag list: Name:Value items joined by ",", no
// escaping; an empty list appends nothing. This is the tags column of the
// tool and the tags text of the libraries.
void appendTagsSlice(std::string& out, const ov::digest::Tags& tags);

}  // namespace ov::engine
