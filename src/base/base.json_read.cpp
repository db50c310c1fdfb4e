#include "base/base.json_read.hpp"

#include <simdjson.h>

namespace varnelo {
namespace {

template <class T>
nlohmann::json scalar(simdjson::dom::element e) {
  T value{};
  if (e.get(value) != simdjson::SUCCESS) return nullptr;
  if constexpr (std::is_same_v<T, std::string_view>) {
    return std::string(value);
  } else {
    return value;
  }
}

nlohmann::json convert(simdjson::dom::element e) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::OBJECT: {
      nlohmann::json out = nlohmann::json::object();
      simdjson::dom::object object;
      if (e.get(object) != simdjson::SUCCESS) return out;
      for (simdjson::dom::key_value_pair field : object)
        out[std::string(field.key)] = convert(field.value);
      return out;
    }
    case element_type::ARRAY: {
      nlohmann::json out = nlohmann::json::array();
      simdjson::dom::array array;
      if (e.get(array) != simdjson::SUCCESS) return out;
      for (simdjson::dom::element item : array) out.push_back(convert(item));
      return out;
    }
    case element_type::STRING: return scalar<std::string_view>(e);
    case element_type::INT64: return scalar<std::int64_t>(e);
    case element_type::UINT64: return scalar<std::uint64_t>(e);
    case element_type::DOUBLE: return scalar<double>(e);
    case element_type::BOOL: return scalar<bool>(e);
    case element_type::NULL_VALUE:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::optional<nlohmann::json> read_json(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) != simdjson::SUCCESS) return std::nullopt;
  return convert(root);
}

}  // namespace varnelo
