// The Arabic font the add-in's texts need, and the files that make it up.
#pragma once

#include <array>
#include <string_view>

namespace tolvi {

// Each name is both the payload's "fonts/<name>" and the installed file's name.
inline constexpr std::array<std::string_view, 2> fonts = {
    "ScheherazadeNew-Regular.ttf",
    "ScheherazadeNew-Bold.ttf",
};

}  // namespace tolvi
