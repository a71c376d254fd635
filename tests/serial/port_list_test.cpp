// Port list, USB name mapping and the baud-rate table: pure tables over a fake sysfs tree.
#include <gtest/gtest.h>

#include "FakeSysfs.h"
#include "sendra/serial/BaudRates.h"
#include "sendra/serial/PortEnumeration.h"
#include "sendra/serial/UsbComm.h"

using namespace sendra;

// Rates in the table take its text, so 14400 becomes "14.4k"; 28800 and 0 come back as plain
// digits.
TEST(BaudRates, FormatBaudUsesTheTableTextElseDigits) {
    struct Case {
        int baud;
        const char* text;
    };
    for (const Case& c :
         {Case{110, "110"}, Case{9600, "9600"}, Case{14400, "14.4k"}, Case{115200, "115.2k"},
          Case{125000, "125k"}, Case{256000, "256k"}, Case{28800, "28800"}, Case{0, "0"}})
        EXPECT_EQ(FormatBaud(c.baud), c.text) << c.baud;
}

TEST(BaudRates, FillBaudComboListsAllowedRowsInTableOrder) {
    // The page lists its rates out of order, but the rows come back in table order, from 9600 up
    // to 115200.
    const int page[] = {115200, 9600, 57600, 19200, 38400};
    const ComboModel combo = FillBaudCombo(57600, page);
    const std::vector<ComboItem> want = {
        {"9600", 9600}, {"19.2k", 19200}, {"38.4k", 38400}, {"57.6k", 57600}, {"115.2k", 115200}};
    EXPECT_EQ(combo.items, want);
    // The selection indexes the filtered rows: 57600 is the fourth of them, so 3.
    EXPECT_EQ(combo.selected, 3);

    // With no page all 20 table rows are listed, and 7200 is at index 6.
    const ComboModel all = FillBaudCombo(7200);
    ASSERT_EQ(all.items.size(), 20u);
    EXPECT_EQ(all.items.front(), (ComboItem{"110", 110}));
    EXPECT_EQ(all.items.back(), (ComboItem{"256k", 256000}));
    EXPECT_EQ(all.selected, 6);

    // 28800 is not on the page, so nothing is selected and SelectedOrFirst gives 0.
    const ComboModel none = FillBaudCombo(28800, page);
    EXPECT_EQ(none.selected, -1);
    EXPECT_EQ(none.SelectedOrFirst(), 0);
}

namespace {

// A machine with a built-in port, a placeholder ttyS, a plain USB adapter, the cradle's own
// USB port, a nameless USB adapter, and virtual terminals.
void buildMachine(FakeSysfs& sys) {
    // Only ttyS0 and ttyS10 reach the lists, as COM1 and COM11; ttyS1, added with 0, and the
    // virtual tty0 and ptmx never do.
    sys.addSerialCore("ttyS0", 4);
    sys.addSerialCore("ttyS1", 0);
    sys.addSerialCore("ttyS10", 4);
    sys.addUsb("ttyUSB0", "FTDI", "FT232R USB UART");
    sys.addUsb("ttyACM0", "ZMT", "Veltrix USB Port");
    sys.addUsb("ttyUSB1", "", "");
    sys.addVirtual("tty0");
    sys.addVirtual("ptmx");
}

}  // namespace

TEST(PortList, ListsRealPortsWithDescriptions) {
    FakeSysfs sys;
    buildMachine(sys);
    PortList plain;
    ASSERT_TRUE(EnumeratePorts(plain, false, sys.root()));
    // Ports come out ordered by name rather than in the order they were added, so ttyACM0 precedes
    // ttyUSB0.
    EXPECT_EQ(plain, (PortList{"COM1", "COM11", "ttyACM0", "ttyUSB0", "ttyUSB1"}));

    PortList described;
    // Descriptions follow three spaces: built-in ports get "Communications Port", USB ports get
    // vendor and product, and ttyUSB1, which has neither, gets "USB Serial Port".
    ASSERT_TRUE(EnumeratePorts(described, true, sys.root()));
    EXPECT_EQ(described, (PortList{"COM1   Communications Port", "COM11   Communications Port",
                                   "ttyACM0   ZMT Veltrix USB Port",
                                   "ttyUSB0   FTDI FT232R USB UART", "ttyUSB1   USB Serial Port"}));

    // A filled list is left as it is.
    PortList filled{"COM7"};
    // A list that already holds entries is returned unchanged, and the call still reports success.
    EXPECT_TRUE(EnumeratePorts(filled, true, sys.root()));
    EXPECT_EQ(filled, PortList{"COM7"});

    PortList missing;
    EXPECT_FALSE(EnumeratePorts(missing, true, sys.root() / "nothing"));
}

TEST(PortList, DeviceDescriptionsReplaceOnlyListedPorts) {
    FakeSysfs sys;
    buildMachine(sys);
    PortList list{"COM1", "ttyUSB0   old text"};
    // COM1 gains no description, while the old text after ttyUSB0 is replaced by the device's own.
    EXPECT_EQ(AddDeviceDescriptions(list, sys.root()), 0u);
    EXPECT_EQ(list, (PortList{"COM1", "ttyUSB0   FTDI FT232R USB UART"}));
}

TEST(PortList, FillPortComboKeepsTheCurrentPortAndAddsTheHistory) {
    FakeSysfs sys;
    buildMachine(sys);
    const PortList history{"rfc2217://lab:4001", ""};

    // COM9 is not on this machine, so it is added after the five listed ports at index 5 and
    // selected; the empty history entry adds no row.
    ComboModel combo = FillPortCombo("COM9", true, history, sys.root());
    ASSERT_EQ(combo.items.size(), 7u);
    EXPECT_EQ(combo.items[5].text, "COM9");
    EXPECT_EQ(combo.items[6].text, "rfc2217://lab:4001");
    EXPECT_EQ(combo.selected, 5);

    // COM1 selects its own row, never COM11 (which begins with the same text).
    combo = FillPortCombo("COM1", false, {}, sys.root());
    EXPECT_EQ(combo.items[combo.selected].text, "COM1");
    // The current name matches by its part before the three spaces, and the selected row shows the
    // fresh description.
    combo = FillPortCombo("ttyUSB0   whatever", true, {}, sys.root());
    EXPECT_EQ(combo.items[combo.selected].text, "ttyUSB0   FTDI FT232R USB UART");
}

// Any casing of "USB" finds the cradle port ttyACM3, even when another USB adapter is present.
TEST(UsbName, MapsUsbToTheCradlesPortAndUppercasesComNames) {
    struct Machine {
        const char* label;
        void (*build)(FakeSysfs&);
    };
    auto cradleAndAdapter = [](FakeSysfs& s) {
        s.addUsb("ttyUSB0", "", "USB Serial Port");
        s.addUsb("ttyACM3", "ZMT", "Veltrix USB Port");
    };
    auto adapterOnly = [](FakeSysfs& s) {
        s.addSerialCore("ttyS0", 4);
        s.addUsb("ttyUSB2", "Prolific", "USB-Serial Controller");
        s.addUsb("ttyUSB1", "", "USB Serial");
    };
    // The last search text finds a USB adapter by its device name too.
    auto anyUsb = [](FakeSysfs& s) {
        s.addUsb("ttyACM0", "Acme", "Modem");
        s.addUsb("ttyUSB5", "Acme", "Cable");
    };
    auto noUsb = [](FakeSysfs& s) { s.addSerialCore("ttyS0", 4); };

    struct Case {
        void (*build)(FakeSysfs&);
        const char* name;
        const char* want;
    };
    // With no USB device "USB" is returned as given; a COM name drops its description and is
    // uppercased; other names pass through unchanged.
    const Case cases[] = {
        {cradleAndAdapter, "USB", "ttyACM3"},
        {cradleAndAdapter, "usb", "ttyACM3"},
        {adapterOnly, "USB   USB Dockwell", "ttyUSB1"},
        {anyUsb, "Usb", "ttyUSB5"},
        {noUsb, "USB", "USB"},
        {noUsb, "com2   Communications Port", "COM2"},
        {noUsb, "ttyUSB0", "ttyUSB0"},
        {noUsb, "/dev/pts/3", "/dev/pts/3"},
    };
    for (const Case& c : cases) {
        FakeSysfs sys;
        c.build(sys);
        EXPECT_EQ(MapUsbName(c.name, sys.root()), c.want) << c.name;
    }
}
