#pragma once

namespace norvia::sql::detail {

constexpr int FunctionNameCount = 761;
// Index: the function's number; null: no function has it.
extern const char *const FunctionNames[FunctionNameCount];

} // namespace norvia::sql::detail
