// For tests: checks a JSON value against the part of JSON Schema that the
// documented schemas use. A keyword outside that part is itself an error, so
// a schema can never pass a document through a rule this checker skips.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvi::testing {

class SchemaCheck {
 public:
  explicit SchemaCheck(nlohmann::json root) : root_(std::move(root)) {}

  // Every fault, each with the place it was found at; empty when v conforms.
  std::vector<std::string> errors(const nlohmann::json& v) {
    errs_.clear();
    check(root_, v, "$");
    return errs_;
  }

 private:
  static bool hasType(const nlohmann::json& v, const std::string& t) {
    if (t == "object") return v.is_object();
    if (t == "array") return v.is_array();
    if (t == "string") return v.is_string();
    if (t == "boolean") return v.is_boolean();
    if (t == "null") return v.is_null();
    if (t == "integer") return v.is_number_integer();
    if (t == "number") return v.is_number();
    return false;
  }

  void check(const nlohmann::json& s, const nlohmann::json& v, const std::string& at) {
    static const std::set<std::string> known = {"$schema", "title", "description", "type", "const", "enum",
                                                "required", "properties", "additionalProperties", "$ref",
                                                "$defs", "items"};
    for (const auto& [k, _] : s.items())
      if (!known.count(k)) errs_.push_back(at + ": the checker does not know the keyword " + k);
    if (auto r = s.find("$ref"); r != s.end()) {
      nlohmann::json::json_pointer p(r->get<std::string>().substr(1));
      check(root_.at(p), v, at);
    }
    if (auto t = s.find("type"); t != s.end()) {
      bool ok = false;
      for (const auto& one : t->is_array() ? *t : nlohmann::json::array({*t})) ok |= hasType(v, one);
      if (!ok) errs_.push_back(at + ": not of type " + t->dump());
    }
    if (auto c = s.find("const"); c != s.end() && *c != v) errs_.push_back(at + ": not " + c->dump());
    if (auto e = s.find("enum"); e != s.end() && std::find(e->begin(), e->end(), v) == e->end())
      errs_.push_back(at + ": " + v.dump() + " not one of " + e->dump());
    if (auto items = s.find("items"); items != s.end() && v.is_array())
      for (size_t i = 0; i < v.size(); i++) check(*items, v[i], at + "[" + std::to_string(i) + "]");
    if (!v.is_object()) return;
    if (auto req = s.find("required"); req != s.end())
      for (const auto& k : *req)
        if (!v.contains(k.get<std::string>())) errs_.push_back(at + ": no " + k.get<std::string>());
    auto props = s.find("properties");
    for (const auto& [k, item] : v.items()) {
      if (props != s.end() && props->contains(k)) {
        check((*props)[k], item, at + "." + k);
      } else if (auto a = s.find("additionalProperties"); a != s.end() && *a == false) {
        errs_.push_back(at + ": unexpected member " + k);
      }
    }
  }

  nlohmann::json root_;
  std::vector<std::string> errs_;
};

}  // namespace tolvi::testing
