#pragma once
// A value or one error text: the return type of every native operation.
#include <string>
#include <utility>
#include <variant>

namespace varnelo {

struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error.text)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const T& value() const& { return std::get<0>(data_); }
  T* operator->() { return &value(); }
  T& operator*() & { return value(); }
  const std::string& error() const { return std::get<1>(data_); }
  Error take_error() const { return Error{error()}; }

 private:
  std::variant<T, std::string> data_;
};

struct Unit {};

using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace varnelo

// Propagates the error of an expression returning Result/Status.
#define VN_TRY(expr)                                              \
  do {                                                            \
    auto vn_try_result_ = (expr);                                 \
    if (!vn_try_result_.ok()) return vn_try_result_.take_error(); \
  } while (0)

// Declares or assigns `var` from the value of an expression returning Result, or propagates
// its error: VN_TRY_ASSIGN(auto paths, prepare_workspace(folder));
#define VN_TRY_CONCAT_(a, b) a##b
#define VN_TRY_CONCAT(a, b) VN_TRY_CONCAT_(a, b)
#define VN_TRY_ASSIGN_(tmp, var, ...)     \
  auto tmp = (__VA_ARGS__);               \
  if (!tmp.ok()) return tmp.take_error(); \
  var = std::move(tmp).value()
#define VN_TRY_ASSIGN(var, ...) \
  VN_TRY_ASSIGN_(VN_TRY_CONCAT(vn_try_assign_, __LINE__), var, __VA_ARGS__)
