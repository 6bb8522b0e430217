/*
 * Converts between option texts and the variables behind them, choosing the parser or formatter by
 * the variable's type at compile time. Set writes through the bound pointer and then turns the
 * parser's error into a Status; String reads the same variable afresh on each call.
 */
#include "config/value.h"

#include "config/numbers.h"

namespace ov::config {

namespace {

const char kParseError[] = "parse error";
const char kRangeError[] = "value out of range";

// An empty Status means success, so only the two failures carry a message.
Status numStatus(NumError e) {
  switch (e) {
    case NumError::None: return std::nullopt;
    case NumError::Syntax: return Error(kParseError);
    case NumError::Range: return Error(kRangeError);
  }
  return std::nullopt;
}

}  // namespace

// A failed Set still stores what the conversion produced (0, false, or the
// extreme of the range), so a rejected value is visible in the variable.

template <class T>
Status BuiltinValue<T>::Set(std::string_view text) {
  if constexpr (std::is_same_v<T, bool>) {
    auto p = parseBool(text);
    *var_ = p.value;
    return numStatus(p.error);
  } else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>) {
    auto p = parseInt(text);
    *var_ = static_cast<T>(p.value);
    return numStatus(p.error);
  } else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>) {
    auto p = parseUint(text, 64);
    *var_ = static_cast<T>(p.value);
    return numStatus(p.error);
  } else if constexpr (std::is_same_v<T, double>) {
    auto p = parseFloat(text);
    *var_ = p.value;
    return numStatus(p.error);
  } else if constexpr (std::is_same_v<T, std::string>) {
    *var_ = std::string(text);
    // Any text is a valid string, so this branch cannot fail.
    return std::nullopt;
  } else {
    // Only Duration gets here, because the class asserts that T is a built-in kind.
    auto p = parseDuration(text);
    *var_ = p.value;
    return numStatus(p.error);
  }
}

template <class T>
std::string BuiltinValue<T>::String() const {
  if constexpr (std::is_same_v<T, bool>) {
    return *var_ ? "true" : "false";
  } else if constexpr (std::is_same_v<T, double>) {
    return formatFloat(*var_);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return *var_;
  } else if constexpr (std::is_same_v<T, Duration>) {
    return formatDuration(*var_);
  } else {
    // The four integer kinds share this branch.
    return std::to_string(*var_);
  }
}

// The member bodies are visible only here, so a new built-in kind needs an instantiation here, its
// extern declaration and an entry in kIsBuiltinKind.
template class BuiltinValue<bool>;
template class BuiltinValue<long>;
template class BuiltinValue<long long>;
template class BuiltinValue<unsigned long>;
template class BuiltinValue<unsigned long long>;
template class BuiltinValue<double>;
template class BuiltinValue<std::string>;
template class BuiltinValue<Duration>;

}  // namespace ov::config
