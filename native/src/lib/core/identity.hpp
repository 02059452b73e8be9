// Fixed identity of the application; everything here is decided when the program is built.
#pragma once

#include <string_view>

namespace tavro::identity {

inline constexpr std::string_view product_name = "Tavro";
inline constexpr std::string_view version = "0.1.6";
inline constexpr std::string_view identifier = "com.morvadelin.tavro-reader";

// The one window and the page it opens.
inline constexpr std::string_view window_label = "main";
inline constexpr std::string_view window_title = "Tavro";
inline constexpr double window_width = 800.0;
inline constexpr double window_height = 600.0;
inline constexpr std::string_view start_page = "index.html";

// The custom URI scheme on which the interface is served, and its host name.
inline constexpr std::string_view scheme = "tavro";
inline constexpr std::string_view scheme_host = "app";

} // namespace tavro::identity
