// A value or an error, returned by the engine's fallible functions instead of throwing: nothing
// the engine does may throw across the WebAssembly boundary.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace talvenor::engine {

// Holds either a `T` (success) or an `E` (failure). Access to the wrong alternative is a
// programming error (asserted in debug builds).
template <typename T, typename E>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  T& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(ok());
    return std::move(*std::get_if<0>(&state_));
  }
  const E& error() const& {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }

 private:
  std::variant<T, E> state_;
};

}  // namespace talvenor::engine
