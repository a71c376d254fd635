#pragma once
// The rates the cradle can be set to, in the order of the rate list (list index 0 to 7).
// The cradle's rate command takes the index plus 2 as its code ("ZMTB2" is 1200).

#include <string_view>

namespace docktune {

inline constexpr int kRateCount = 8;
inline constexpr int kRates[kRateCount] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr std::string_view kRateTexts[kRateCount] = {"1200",  "2400",  "4800",  "9600",
                                                            "19200", "38400", "57600", "115200"};
// Selected in the rate list when the window opens.
inline constexpr int kDefaultRateIndex = 3;

// The order in which the cradle is looked for.
inline constexpr int kSearchOrder[kRateCount] = {38400, 9600, 57600, 1200,
                                                 2400,  4800, 19200, 115200};

// The list index of a rate; -1 for a rate the cradle does not know.
constexpr int RateIndex(int rate) {
    for (int i = 0; i < kRateCount; ++i)
        if (kRates[i] == rate) return i;
    return -1;
}

}  // namespace docktune
