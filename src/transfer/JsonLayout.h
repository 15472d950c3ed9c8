#pragma once

// JSON laid out for people and for line-based diffs: an object or array that fits on one line (within the width,
// indentation included) is written on one line, anything larger one member or element per line, indented by two
// spaces. Members keep their order.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace keyvane::transfer {

std::string LayOutJson(const nlohmann::ordered_json& value, std::size_t width = 100);

} // namespace keyvane::transfer
