#pragma once
// The version values sendra shows in its caption, About box and log headers.

#include <string_view>

#ifndef SENDRA_PRODUCT_VERSION
#define SENDRA_PRODUCT_VERSION "0.0.0"
#endif

namespace sendra {

inline constexpr std::string_view kProductName = "Sendra";
inline constexpr std::string_view kProductVersion = SENDRA_PRODUCT_VERSION;
inline constexpr std::string_view kCompanyName = "Talvern";
inline constexpr std::string_view kLegalCopyright = "Copyright (C) Talvern";

}  // namespace sendra
