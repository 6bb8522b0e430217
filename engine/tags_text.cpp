/*
 * Builds the text by appending; a local flag places the commas, since out may already hold text.
 */
#include "engine/tags_text.h"

namespace ov::engine {

void appendTagsSlice(std::string& out, const ov::digest::Tags& tags) {
  bool first = true;
  for (const ov::digest::Tag& tag : tags) {
    if (!first) out.push_back(',');
    first = false;
    out.append(tag.Name);
    out.push_back(':');
    out.append(tag.Value);
  }
}

}  // namespace ov::engine
