// The built-in appearances of stamp annotations that have none of their own:
// one content stream per standard stamp name, about 120 x 32 units from the
// origin (resources/stamps).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kfv {

// The content of the stamp named Name (exact match), else that of "Draft".
std::string StampContent(std::string_view Name);
// The names, in their table's order.
std::vector<std::string_view> StampNames();

}  // namespace kfv
