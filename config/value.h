#pragma once

// Value objects: the link between an option and the program variable that
// holds its value. Set parses a text into the variable; String renders the
// variable's current value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/duration.h"
#include "config/error.h"

namespace ov::config {

class Bundle;

class Value {
 public:
  virtual ~Value() = default;
  virtual Status Set(std::string_view text) = 0;
  virtual std::string String() const = 0;
  // Boolean options take no separate argument on the command line.
  virtual bool IsBoolFlag() const { return false; }
  // Non-null when this value selects an option bundle.
  virtual const Bundle* AsBundle() const { return nullptr; }
  // The words the value accepts when they are a fixed set (for shell
  // completion); empty otherwise.
  virtual std::vector<std::string> Choices() const { return {}; }
};

// The variable kinds that the framework parses itself.
template <class T>
inline constexpr bool kIsBuiltinKind =
    std::is_same_v<T, bool> || std::is_same_v<T, long> || std::is_same_v<T, long long> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long> ||
    std::is_same_v<T, double> || std::is_same_v<T, std::string> || std::is_same_v<T, Duration>;

// A value object bound to a variable of a built-in kind.
template <class T>
class BuiltinValue final : public Value {
  static_assert(kIsBuiltinKind<T>);

 public:
  explicit BuiltinValue(T* var) : var_(var) {}
  Status Set(std::string_view text) override;
  std::string String() const override;
  bool IsBoolFlag() const override { return std::is_same_v<T, bool>; }

 private:
  T* var_;
};

// A program kind that stands for a built-in kind exposes it through
// Representation(); the option then shares that variable.
template <class T>
concept HasRepresentation = requires(T& t) {
  { t.Representation() } -> std::same_as<typename T::representation_type&>;
} && kIsBuiltinKind<typename T::representation_type>;

// A version text; it renders as itself and registers as a text option.
class Version {
 public:
  using representation_type = std::string;
  Version() = default;
  Version(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit by design
  Version(const char* text) : text_(text) {}              // NOLINT
  std::string String() const { return text_; }
  std::string& Representation() { return text_; }

 private:
  std::string text_;
};

// A reference to a variable of any kind, as given in an option declaration.
// It knows how to make the value object for that kind, or that it cannot.
class VarPtr {
 public:
  VarPtr() = default;
  VarPtr(std::nullptr_t) {}  // NOLINT: implicit by design
  template <class T>
  VarPtr(T* p) {  // NOLINT: implicit by design
    if (p != nullptr) make_ = factoryFor(p);
  }

  // The value object for the referenced variable, or null when its kind is
  // not supported (or nothing is referenced).
  std::unique_ptr<Value> MakeValue() const { return make_ ? make_() : nullptr; }

 private:
  using Factory = std::function<std::unique_ptr<Value>()>;

  template <class T>
  static Factory factoryFor(T* p);

  Factory make_;
};

namespace detail {
// Forwards to a value object owned by the program.
class ValueRef final : public Value {
 public:
  explicit ValueRef(Value* target) : target_(target) {}
  Status Set(std::string_view text) override { return target_->Set(text); }
  std::string String() const override { return target_->String(); }
  bool IsBoolFlag() const override { return target_->IsBoolFlag(); }
  const Bundle* AsBundle() const override { return target_->AsBundle(); }
  std::vector<std::string> Choices() const override { return target_->Choices(); }

 private:
  Value* target_;
};
}  // namespace detail

template <class T>
VarPtr::Factory VarPtr::factoryFor(T* p) {
  if constexpr (kIsBuiltinKind<T>) {
    return [p] { return std::make_unique<BuiltinValue<T>>(p); };
  } else if constexpr (std::is_base_of_v<Value, T>) {
    return [p] { return std::make_unique<detail::ValueRef>(p); };
  } else if constexpr (HasRepresentation<T>) {
    using R = typename T::representation_type;
    return [p] { return std::make_unique<BuiltinValue<R>>(&p->Representation()); };
  } else {
    return nullptr;
  }
}

extern template class BuiltinValue<bool>;
extern template class BuiltinValue<long>;
extern template class BuiltinValue<long long>;
extern template class BuiltinValue<unsigned long>;
extern template class BuiltinValue<unsigned long long>;
extern template class BuiltinValue<double>;
extern template class BuiltinValue<std::string>;
extern template class BuiltinValue<Duration>;

}  // namespace ov::config
