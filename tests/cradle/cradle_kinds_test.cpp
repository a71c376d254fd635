/*
 * Checks the cradle-kind tables: the handler class each cradle id gets, the combo list with its
 * item data and its selection, and the legacy rate code and IR pulse count for each rate.
 */
#include <gtest/gtest.h>

#include "sendra/cradle/CradleKinds.h"

using namespace sendra;

// The two unlisted ids tried here, 11 and -1, both get the universal handler.
TEST(CradleKinds, EachIdGetsItsHandlerClass) {
    const struct {
        int id;
        HandlerClass handler;
    } cases[] = {
        {0, HandlerClass::Universal},  {1, HandlerClass::Universal},  {2, HandlerClass::Legacy},
        {3, HandlerClass::Legacy},     {4, HandlerClass::Legacy},     {5, HandlerClass::FixedRate},
        {6, HandlerClass::FixedRate},  {9, HandlerClass::FixedRate},  {10, HandlerClass::IrAdapter},
        {11, HandlerClass::Universal}, {-1, HandlerClass::Universal},
    };
    for (const auto& c : cases) EXPECT_EQ(HandlerClassForId(c.id), c.handler) << c.id;
}

TEST(CradleKinds, ComboListsEveryKindInOrderWithItsItemData) {
    const ComboModel model = FillCradleCombo(10);
    const std::vector<ComboItem> expected = {
        {"Universal (all Dockwell models)", 1},
        {"Legacy Dockwell (single Dockwell configuration)", 5},
        {"Legacy Dockwell (multiple Dockwell configuration)", 8},
        {"Slim Dockwell", 11},
        {"USB Dockwell", 13},
        {"ACTiSYS IR220L/220L+ (IR Adapter)", 21},
        {"Vehicle Dockwell", 15},
        {"RS232, IR SIR level (not for all PC's)", 19},
    };
    EXPECT_EQ(model.items, expected);
    // SelectedOrFirst gives an item index, not item data. Id 10 selects index 5, the IR adapter
    // entry, and id 4 selects index 2, whose data 8 maps back to id 4.
    EXPECT_EQ(model.SelectedOrFirst(), 5);
    // Every item's data is odd except the multiple-configuration entry's 8.
    for (const ComboItem& item : model.items)
        EXPECT_EQ(item.data & 1, item.data == 8 ? 0 : 1) << item.text;
    // Both checked pairs equal the item data halved with the remainder dropped: 8 gives 4 and 21
    // gives 10.
    EXPECT_EQ(CradleIdFromItemData(8), 4);
    EXPECT_EQ(CradleIdFromItemData(21), 10);

    EXPECT_EQ(FillCradleCombo(4).SelectedOrFirst(), 2);
    // No entry maps to id 3, so nothing is selected and SelectedOrFirst falls back to index 0.
    EXPECT_EQ(FillCradleCombo(3).selected, -1);
    EXPECT_EQ(FillCradleCombo(3).SelectedOrFirst(), 0);
}

TEST(CradleKinds, RateCodesAndPulseCounts) {
    const struct {
        int rate;
        char code;
        std::optional<int> pulses;
    } cases[] = {
        {9600, '5', 0},
        {19200, '6', 1},
        {38400, '7', 4},
        {57600, '8', 2},
        {115200, '9', 3},
        {4800, '0', std::nullopt},
        {1200, '0', std::nullopt},
        {230400, '0', std::nullopt},
    };
    for (const auto& c : cases) {
        // Any rate outside the five listed gets the code '0' and no pulse count.
        EXPECT_EQ(LegacyRateCode(c.rate), c.code) << c.rate;
        EXPECT_EQ(IrPulseCount(c.rate), c.pulses) << c.rate;
    }
}
