// The status controls: the bar's commands, the lamps' blink rule, the flashing label and
// the combo box with unavailable items.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "sendra/xfer/StringTable.h"
#include "sendra/ui/AvailComboBox.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/IndicatorLamp.h"
#include "sendra/ui/ProgressStatusBar.h"
#include "sendra/ui/TableText.h"
#include "support/QtApp.h"

namespace {

using sendra::CAvailComboBox;
using sendra::CFlashingLabel;
using sendra::CIndicatorLamp;
using sendra::CProgressStatusBar;

// Whether any pixel of the image is close to colour.
bool hasColour(const QImage& image, const QColor& colour) {
    // Returns on the first pixel whose red, green and blue each differ from the colour by less
    // than 8, so anti-aliased text edges still count as a match; an empty image gives false.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8) {
                return true;
            }
        }
    }
    return false;
}

// Delivers a timer event synchronously, so the target's timer handling runs at once instead of
// after the real interval.
void fireTimer(QObject& target, int timerId) {
    QTimerEvent tick(timerId);
    QCoreApplication::sendEvent(&target, &tick);
}

class StatusControls : public ::testing::Test {
protected:
    // Every widget test needs the shared application object before any widget is built.
    void SetUp() override { testsupport::qtApp(); }
};

// One scripted run of the bar: commands are applied in order, and the remaining fields are the
// expected range, position, text and background afterwards.
struct BarCase {
    const char* name;
    std::vector<std::pair<int, qintptr>> commands;
    int lower, upper, position;
    QString text;
    // Compared only as "differs from the idle colour", not against a particular colour.
    bool windowBackground;  // the transfer background rather than the idle one
};

TEST_F(StatusControls, BarCommandsSetRangePositionTextAndBackground) {
    const QString before = QStringLiteral("before");
    // The case names give the command meanings: 4 is file start with the upper limit, 1 the
    // position, 2 a string-table id, 3 file end, and 5 a pointer to a C string. A file start with
    // 0 still yields the range 0 to 1, and a position above the upper limit is clamped to it.
    const BarCase cases[] = {
        {"range 0-0 becomes 0-1", {{4, 0}}, 0, 1, 0, before, true},
        {"file start", {{4, 5000}}, 0, 5000, 0, before, true},
        {"position", {{4, 5000}, {1, 1234}}, 0, 5000, 1234, before, true},
        {"position beyond the upper limit fills",
         {{4, 5000}, {1, 9000}},
         0,
         5000,
         5000,
         before,
         true},
        {"status text",
         {{2, sendra::ids::IDS_WAITING_TO_RECEIVE}},
         0,
         100,
         0,
         sendra::TableText(sendra::ids::IDS_WAITING_TO_RECEIVE),
         false},
        {"file end -1 keeps the text", {{4, 10}, {1, 7}, {3, -1}}, 0, 10, 0, before, false},
        {"file end 0 says Ready",
         {{4, 10}, {1, 7}, {3, 0}},
         0,
         10,
         0,
         QStringLiteral("Ready"),
         false},
        {"file end with an id",
         {{4, 10}, {3, sendra::ids::IDS_ABORTED_BY_USER}},
         0,
         10,
         0,
         sendra::TableText(sendra::ids::IDS_ABORTED_BY_USER),
         false},
        {"text",
         {{5, reinterpret_cast<qintptr>("Xmitting a.txt (12)")}},
         0,
         100,
         0,
         QStringLiteral("Xmitting a.txt (12)"),
         false},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProgressStatusBar bar;
        // The idle colour is read before any command, so the test compares against whatever the
        // bar starts with.
        const QColor idle = bar.GetBkColor();
        // A known text is set first so the cases can show which commands keep the text and which
        // replace it.
        bar.SetWindowText(before);
        for (const auto& [command, value] : c.commands) bar.Command(command, value);
        EXPECT_EQ(bar.GetLower(), c.lower);
        EXPECT_EQ(bar.GetUpper(), c.upper);
        EXPECT_EQ(bar.GetPos(), c.position);
        EXPECT_EQ(bar.GetWindowText(), c.text);
        EXPECT_EQ(bar.GetBkColor() == idle, !c.windowBackground);
    }
}

TEST_F(StatusControls, BarTakesAStringByReference) {
    CProgressStatusBar bar;
    const QString text = QStringLiteral("Receiving b.zip");
    // Command 6 receives the address of a QString; the string must outlive the call, which it does
    // here.
    bar.Command(6, reinterpret_cast<qintptr>(&text));
    EXPECT_EQ(bar.GetWindowText(), text);
}

TEST_F(StatusControls, FullBarIsFilledToItsRightEdgeWithTheTextInBothColours) {
    CProgressStatusBar bar;
    bar.resize(200, 20);
    bar.SetBarColor(QColor(0, 0, 200));
    bar.SetBkColor(QColor(250, 250, 250));
    bar.Command(4, 100);
    // The file-start command changes the background, as the table test shows, so it is set again
    // before the pixels are checked.
    bar.SetBkColor(QColor(250, 250, 250));
    // The position 1000 lies beyond the upper limit of 100, so the bar is drawn full and the pixel
    // two columns from the right edge must be bar colour.
    bar.Command(1, 1000);
    const QImage full = bar.grab().toImage();
    EXPECT_EQ(full.pixelColor(198, 2), QColor(0, 0, 200));

    // Half full: text over the filled half in the background colour, over the rest in the
    // bar colour.
    bar.SetWindowText(QStringLiteral("WWWWWWWWWWWWWWWW"));
    // 50 of 100 fills 100 of the 200 pixels, which is why the halves are split at x = 100.
    bar.Command(1, 50);
    const QImage half = bar.grab().toImage();
    EXPECT_TRUE(hasColour(half.copy(0, 0, 100, 20), QColor(250, 250, 250)));
    EXPECT_TRUE(hasColour(half.copy(100, 0, 100, 20), QColor(0, 0, 200)));
    // The top corners lie outside the centred text, so they show the plain fill on the left and
    // the plain background on the right.
    EXPECT_EQ(half.pixelColor(2, 2), QColor(0, 0, 200));
    EXPECT_EQ(half.pixelColor(197, 2), QColor(250, 250, 250));
}

TEST_F(StatusControls, LampBlinkTimeFollowsTheLineTime) {
    struct Case {
        long count, baud;
        int ms;
    } const cases[] = {
        {0, 9600, 100},         {1, 9600, 100},     {96, 9600, 100},     {100, 9600, 104},
        {1024, 9600, 1066},     {1100, 9600, 1100}, {1030, 115200, 100}, {11520, 115200, 1000},
        {100000, 115200, 1100}, {5, 0, 1100},
    };
    // Every expected value fits count × 10000 / baud milliseconds, truncated and clamped to 100 to
    // 1100. For example, 1024 bytes at 9600 gives 1066, 100 gives 104, 1100 would give 1145 and is
    // capped, and baud 0 gives the cap.
    for (const Case& c : cases) {
        EXPECT_EQ(CIndicatorLamp::BlinkTime(c.count, c.baud), c.ms)
            << c.count << " bytes at " << c.baud;
    }
}

TEST_F(StatusControls, LampBlinkedTwiceStaysLitUntilTheSecondTimeHasPassed) {
    CIndicatorLamp lamp;
    lamp.Set(CIndicatorLamp::Receive, CIndicatorLamp::Dark, 0);
    EXPECT_FALSE(lamp.IsBlinking());

    lamp.Blink(300);
    EXPECT_EQ(lamp.State(), CIndicatorLamp::Lit);
    // A second blink while the first is still pending restarts the wait with the new length
    // instead of adding a second timer.
    lamp.Blink(800);

    // The wait that runs is the second blink's, from its start: the lamp is still lit
    // when the first blink's 300 ms are over.
    const QTimer& timer = lamp.BlinkTimer();
    ASSERT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 800);
    // More than 300 ms must remain, which shows that the timer was restarted at 800 and not left
    // running from the first blink.
    EXPECT_GT(timer.remainingTime(), 300);
    EXPECT_EQ(lamp.State(), CIndicatorLamp::Lit);

    // The timer event is sent to the QTimer itself, so its timeout, and with it the lamp's switch
    // to dark, happens without waiting.
    fireTimer(const_cast<QTimer&>(timer), timer.timerId());
    EXPECT_EQ(lamp.State(), CIndicatorLamp::Dark);
    EXPECT_FALSE(lamp.IsBlinking());
}

TEST_F(StatusControls, LampDrawsItsOwnCellOfTheSheet) {
    CIndicatorLamp lamp;
    lamp.resize(16, 16);
    for (int style : {0, CIndicatorLamp::kTinyStyle}) {
        for (int row :
             {CIndicatorLamp::Transmit, CIndicatorLamp::Receive, CIndicatorLamp::Docking}) {
            for (int state : {CIndicatorLamp::Lit, CIndicatorLamp::Dark}) {
                lamp.Set(row, state, style);
                // The expected cell lies at x = 16 × state and y = row + style in the sheet. It is
                // converted to the grab's pixel format, and only the centre pixel's RGB is
                // compared, without alpha.
                const QImage cell = CIndicatorLamp::Sheet()
                                        .copy(16 * state, row + style, 16, 16)
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                const QColor centre = cell.pixelColor(8, 8);
                EXPECT_EQ(lamp.grab().toImage().pixelColor(8, 8).rgb(), centre.rgb())
                    << row << " " << state << " " << style;
            }
        }
    }
}

TEST_F(StatusControls, FlashingLabelAlternatesWithBlackAndEndsInItsTextColour) {
    CFlashingLabel label;
    QFont big = label.font();
    big.setPixelSize(24);
    big.setBold(true);
    label.SetFont(big);
    label.resize(200, 30);
    label.SetText(QStringLiteral("Port unavailable"));
    const QColor red(220, 0, 0);
    label.SetTextColor(red);

    label.FlashText(true);
    ASSERT_TRUE(label.IsFlashing());
    // One tick moves the label into its other phase, where the text is drawn in black instead of
    // red.
    fireTimer(label, label.FlashTimerId());
    QImage image = label.grab().toImage();
    EXPECT_TRUE(hasColour(image, Qt::black));
    EXPECT_FALSE(hasColour(image, red));

    // Stopping the flash always leaves the text in its own colour, whichever phase was showing.
    label.FlashText(false);
    EXPECT_FALSE(label.IsFlashing());
    image = label.grab().toImage();
    EXPECT_TRUE(hasColour(image, red));
    EXPECT_FALSE(hasColour(image, Qt::black));
}

TEST_F(StatusControls, FlashingLabelWithOwnBackgroundHidesItsTextInTheOtherPhase) {
    CFlashingLabel label;
    label.resize(200, 30);
    label.SetText(QStringLiteral("file.txt"));
    label.SetTextColor(QColor(0, 0, 220));
    label.SetBkColor(QColor(255, 255, 200));
    label.FlashText(true);
    // With a background colour of its own, the off phase draws no text in the text colour. A
    // second tick restores it, so the phases alternate on every tick.
    fireTimer(label, label.FlashTimerId());
    EXPECT_FALSE(hasColour(label.grab().toImage(), QColor(0, 0, 220)));
    fireTimer(label, label.FlashTimerId());
    EXPECT_TRUE(hasColour(label.grab().toImage(), QColor(0, 0, 220)));
}

class AvailCombo : public StatusControls {
protected:
    void SetUp() override {
        StatusControls::SetUp();
        // The box is created here, after the application exists; the data values 1, 0 and 3 make
        // only the middle item unavailable.
        owned = std::make_unique<CAvailComboBox>();
        box().AddItem(QStringLiteral("/dev/ttyS0"), 1);
        box().AddItem(QStringLiteral("/dev/ttyS1 (busy)"), 0);
        box().AddItem(QStringLiteral("/dev/ttyUSB0"), 3);
        box().setCurrentIndex(0);
    }
    CAvailComboBox& box() { return *owned; }
    std::unique_ptr<CAvailComboBox> owned;
};

TEST_F(AvailCombo, AvailabilityIsBitZeroOfTheItemData) {
    EXPECT_TRUE(box().Available(0));
    EXPECT_FALSE(box().Available(1));
    EXPECT_TRUE(box().Available(2));
    // An index past the last item counts as available rather than failing.
    EXPECT_TRUE(box().Available(3));  // beyond the items
    // The value 5 has bit zero set, so the item becomes selectable regardless of its other bits.
    box().SetItemData(1, 5);
    EXPECT_TRUE(box().Available(1));
    box().setCurrentIndex(1);
    EXPECT_EQ(box().currentIndex(), 1);
}

TEST_F(AvailCombo, ProgrammaticSelectionOfAnUnavailableItemIsRefused) {
    QSignalSpy changes(&box(), &QComboBox::currentIndexChanged);
    box().setCurrentIndex(1);
    // Lets any queued handling run before the checks, so a deferred revert of the selection would
    // also be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(box().currentIndex(), 0);
    EXPECT_EQ(box().currentText(), QStringLiteral("/dev/ttyS0"));
    ASSERT_FALSE(changes.isEmpty());
    // The last change signal reports index 0, so listeners end up seeing the reverted selection,
    // not the refused one.
    EXPECT_EQ(changes.last().at(0).toInt(), 0);

    EXPECT_FALSE(box().SelectString(QStringLiteral("/dev/ttyS1 (busy)")));
    EXPECT_EQ(box().currentIndex(), 0);
    EXPECT_TRUE(box().SelectString(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(box().currentIndex(), 2);
}

TEST_F(AvailCombo, KeyboardSkipsAndClickIgnoresAnUnavailableItem) {
    box().show();
    box().setFocus();
    // From index 0, Down skips the unavailable index 1 and lands on 2; Up then skips it again back
    // to 0.
    QTest::keyClick(&box(), Qt::Key_Down);
    EXPECT_EQ(box().currentIndex(), 2);
    QTest::keyClick(&box(), Qt::Key_Up);
    EXPECT_EQ(box().currentIndex(), 0);

    box().showPopup();
    QAbstractItemView* list = box().view();
    ASSERT_TRUE(list->isVisible());
    const QRect busy = list->visualRect(box().model()->index(1, 0));
    // A click on the unavailable row neither closes the popup nor changes the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, busy.center());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(box().currentIndex(), 0);

    const QRect usb = list->visualRect(box().model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, usb.center());
    EXPECT_EQ(box().currentIndex(), 2);
}

TEST_F(AvailCombo, DropDownFitsTheWidestItem) {
    // The box is made narrower than the long item, so only the explicit fitting can make the list
    // wide enough.
    box().resize(60, box().sizeHint().height());
    box().AddItem(QStringLiteral("/dev/serial/by-id/usb-Dockwell_Cradle_0042-if00-port0"), 1);
    box().FitDropDownWidth();
    const int text = box().view()->fontMetrics().horizontalAdvance(
        QStringLiteral("/dev/serial/by-id/usb-Dockwell_Cradle_0042-if00-port0"));
    EXPECT_GT(box().view()->minimumWidth(), text);
}

}  // namespace
