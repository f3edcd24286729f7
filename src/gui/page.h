// The window's page: the carried HTML with the brand filled in, and the
// adapter that checks the arguments of a call from the page before the bound
// function sees them.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "payload_offline/tree.h"
#include "ui/view.h"

namespace tolvi {

// The page with its brand styles and logo filled in, from files ("embed/…").
std::string page(const FileTree& files);
std::string page();

namespace bindargs {

// Arguments as the page passed them; null (an argument the page left
// undefined) stands for the type's empty value, as JSON decoding into it would.
template <class T>
bool argIs(const nlohmann::json& j);
template <>
inline bool argIs<std::string>(const nlohmann::json& j) { return j.is_string() || j.is_null(); }
template <>
inline bool argIs<bool>(const nlohmann::json& j) { return j.is_boolean() || j.is_null(); }
template <>
inline bool argIs<std::vector<std::string>>(const nlohmann::json& j) {
  if (j.is_null()) return true;
  if (!j.is_array()) return false;
  for (const auto& e : j)
    if (!e.is_string()) return false;
  return true;
}
template <class T>
T argAs(const nlohmann::json& j) { return j.is_null() ? T{} : j.get<T>(); }

}  // namespace bindargs

// A bound function with typed parameters; a call with other arguments is
// rejected before it reaches fn.
template <class... A, class F>
BindFn typed(F fn) {
  using bindargs::argAs, bindargs::argIs;
  using nlohmann::json;
  return [fn](const json& args) -> Result<json> {
    return [&]<size_t... I>(std::index_sequence<I...>) -> Result<json> {
      if (args.size() != sizeof...(A) || !(argIs<A>(args[I]) && ...)) return Error{"bad arguments"};
      if constexpr (std::is_void_v<decltype(fn(argAs<A>(args[I])...))>) {
        fn(argAs<A>(args[I])...);
        return json(nullptr);
      } else {
        return fn(argAs<A>(args[I])...);
      }
    }(std::index_sequence_for<A...>{});
  };
}

}  // namespace tolvi
