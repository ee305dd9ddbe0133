#pragma once
// JSON kept as text: a store file's members are checked and kept as their
// compact text until something needs them as values, so a large value can be
// read, sent to a page and written again without being built as a tree.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::framework::plugins {

// One member of a JSON object: its name and its value as compact JSON text.
struct JsonTextMember {
  std::string name;
  std::string value;
};

// The members of the one JSON object that `text` holds, in the text's order,
// each value without the whitespace between its tokens (strings and numbers
// stay as written). Nothing when the text is not exactly one JSON object: it
// accepts what the JSON parser of the host accepts (strict JSON in UTF-8, an
// optional byte-order mark in front, no number too large for a double), so a
// value read here always parses later.
std::optional<std::vector<JsonTextMember>> json_object_members(std::string_view text);

// The member names of an object given as compact, valid JSON text (as kept
// above), without copying its values; none for another value.
std::vector<std::string> json_object_names(std::string_view compact);

// Appends compact, valid JSON text laid out as the host's JSON writer lays out
// a value with two-space indents, the value starting at nesting level `depth`.
void append_indented_json(std::string_view compact, unsigned depth, std::string& out);

}  // namespace tarnel::framework::plugins
