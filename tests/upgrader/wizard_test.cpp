/*
 * Drives the upgrade wizard without a window. The fixture's host records message boxes, ends and
 * radio-window openings, and the release folder's utility programs record each start and can be
 * given an exit code or a pause. Each test loads a wizard, moves it with NextStep, Back and
 * RunStep, and reads back its view, its step descriptions and the recorded runs. A program's end
 * reaches the view only when a test calls DeliverProgramExits after host.waitForExits has seen it
 * arrive, so the outcome tests keep that order. Dialogs are answered by callbacks set on the host
 * before a step is run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "WizardFixture.h"
#include "upgrader/Descriptions.h"

using namespace upgradertest;
using upgrader::MessageAnswer;
using upgrader::MessageButtons;

namespace {

// The launcher holds the two commands in the order they were asked for, while the recorded runs
// are sorted first, because the two started programs need not record themselves in that order.
TEST_F(WizardTest, StartRunsTheTwoStartupCommandsAndShowsStepZero) {
    auto& w = loaded();
    const std::string base = release.base().string();
    const std::vector<Args> startup = {{utils("sendra"), "-L", "-d" + base + "/utils/xfer"},
                                       {utils("sendra"), "-e"}};
    EXPECT_EQ(launcher.started, startup);
    auto runs = release.runs();
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, startup);
    EXPECT_EQ(w.shortBase(), base);
    EXPECT_EQ(w.step(), 0);
    // The sample release has six steps.
    EXPECT_EQ(w.stepCount(), 6);
    EXPECT_EQ(w.view().title, "Veltrix Upgrade Wizard - Sample Release");
    EXPECT_EQ(w.view().mainCaption, "Start");
    EXPECT_FALSE(w.view().backEnabled);
    // At step 0 no step's button can be pressed; only the main button starts the wizard.
    for (const auto& s : w.view().steps) EXPECT_FALSE(s.buttonEnabled);
    EXPECT_EQ(w.view().steps[2].caption, "Operating System");
    EXPECT_TRUE(w.view().details.starts_with("Welcome to the Veltrix Upgrade Wizard.\r\n\r\n"));
    // The welcome text ends with three line breaks and then the build line in BuildLine's padded
    // form.
    EXPECT_TRUE(w.view().details.ends_with("press Start.\r\n\r\n\r\nBuild 01.000.061"))
        << w.view().details;
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(WizardTest, StartChecksWarnAndEndBeforeAnythingIsStarted) {
    struct Case {
        const char* key;
        const char* value;
        const char* warning;
    };
    // Each case breaks one check. Load returns false, shows exactly one Warning box, ends once,
    // and nothing has been started, so every check runs before the start-up commands.
    const Case cases[] = {
        {"baseinsdir", "no-such-dir",
         "The Veltrix OS and Development System directory could not be found, please reinstall the "
         "Veltrix OS and Development System."},
        {"docktune", "docktune-missing",
         "The Dockwell configuration program could not be found, please reinstall the Veltrix OS "
         "and Development System."},
        {"comm", "sendra-missing",
         "The communication program could not be found, please reinstall the Veltrix OS and "
         "Development System."},
    };
    // A fresh release folder and host for each case keep the boxes and ends of one case out of the
    // next.
    for (const auto& c : cases) {
        ReleaseFolder r;
        r.set("Program", c.key, c.value);
        FakeHost h;
        upgrader::UpgradeWizard w(h, launcher, r.root(), r.ini(), {});
        EXPECT_FALSE(w.Load({"upgrader"})) << c.key;
        ASSERT_EQ(h.boxes.size(), 1u) << c.key;
        EXPECT_EQ(h.boxes[0].text, c.warning);
        EXPECT_EQ(h.boxes[0].title, "Warning");
        EXPECT_EQ(h.ends, 1);
        EXPECT_TRUE(r.runs().empty()) << c.key;
    }
}

TEST_F(WizardTest, ImodeAnsweredNoEndsBeforeAnyCheckAndYesGoesOn) {
    // The base directory is missing, so any check that ran would warn.
    release.set("Program", "baseinsdir", "no-such-dir");
    release.set("Program", "imodeprompt", "Upgrade now?");
    // Lower and upper case of both the short and the long form ask the question. With No there is
    // only that one box, so the missing base directory was never checked.
    for (const char* arg : {"-i", "-I", "imode", "IMODE"}) {
        FakeHost h;
        h.answer = MessageAnswer::No;
        upgrader::UpgradeWizard w(h, launcher, release.root(), release.ini(), {});
        EXPECT_FALSE(w.Load({"upgrader", arg}));
        ASSERT_EQ(h.boxes.size(), 1u) << arg;
        EXPECT_EQ(h.boxes[0].text, "Upgrade now?");
        EXPECT_EQ(h.boxes[0].title, "Veltrix Upgrade Wizard");
        EXPECT_EQ(h.boxes[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(h.ends, 1);
    }
    // Answered Yes, the checks run: the question is followed by the base directory's warning,
    // making two boxes, and still nothing is started.
    host.answer = MessageAnswer::Yes;
    EXPECT_FALSE(make().Load({"upgrader", "-i"}));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].title, "Warning");
    EXPECT_TRUE(release.runs().empty());
}

// Steps 3 and 6 get empty captions. An empty last caption drops the step from the count, 6 to 5;
// an empty middle one only hides its row.
TEST_F(WizardTest, EmptyMiddleStepIsHiddenButCountedAndPassedThrough) {
    release.set("Buttons", "bstep3", "");
    release.set("Buttons", "bstep6", "");
    auto& w = loaded();
    EXPECT_EQ(w.stepCount(), 5);
    release.set("Buttons", "bstep6", "Finish");
    auto& w6 = loaded();
    EXPECT_EQ(w6.stepCount(), 6);
    EXPECT_FALSE(w6.view().steps[2].visible);
    EXPECT_TRUE(w6.view().steps[1].visible);
    std::vector<int> seen;
    // Six presses visit every step in turn, including hidden step 3.
    for (int i = 0; i < 6; ++i) {
        w6.NextStep();
        seen.push_back(w6.step());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(w6.view().mainCaption, "Exit");
    EXPECT_EQ(host.ends, 0);
    // One more press at the last step, whose button reads Exit, ends the wizard.
    w6.NextStep();
    EXPECT_EQ(host.ends, 1);
}

TEST_F(WizardTest, NavigationCaptionsBackAndTheCurrentStepsButton) {
    auto& w = loaded();
    // Moving on enables only the button of the step just reached; the step left behind loses its
    // button and its frame.
    w.NextStep();
    EXPECT_EQ(w.step(), 1);
    EXPECT_EQ(w.view().mainCaption, "Next Step");
    EXPECT_TRUE(w.view().backEnabled);
    EXPECT_TRUE(w.view().steps[0].buttonEnabled);
    EXPECT_FALSE(w.view().steps[1].buttonEnabled);
    EXPECT_TRUE(w.view().details.starts_with("Step 1: Port and Speed"));
    w.NextStep();
    EXPECT_TRUE(w.view().steps[1].buttonEnabled);
    EXPECT_FALSE(w.view().steps[0].buttonEnabled);
    EXPECT_FALSE(w.view().steps[0].frameEnabled);
    w.Back();
    w.Back();
    EXPECT_EQ(w.step(), 0);
    EXPECT_FALSE(w.view().backEnabled);
    // Back to the start, the main button keeps saying "Next Step".
    EXPECT_EQ(w.view().mainCaption, "Next Step");
    // Back at step 0 changes nothing.
    w.Back();
    EXPECT_EQ(w.step(), 0);
}

TEST_F(WizardTest, BaudSelectsTheDescriptionsOfStepsTwoToFive) {
    struct Case {
        const char* baud;
        const char* step2;
        const char* step5;
    };
    const Case cases[] = {
        {"38400", "Step 2: Boot Loader (38400 baud)", "Step 5: Radio Stack (38400 baud)"},
        {"57600", "Step 2: Boot Loader (57600 baud)", "Step 5: Radio Stack (57600 baud)"},
        {"9600", "Step 2: Boot Loader (9600 baud)", "Step 5: Radio Stack (9600 baud)"},
        // None of the three speeds: the descriptions read at start stay.
        {"19200", "Step 2: Boot Loader (9600 baud)", "Step 5: Radio Stack (9600 baud)"},
    };
    for (const auto& c : cases) {
        release.set("Program", "baud", c.baud);
        auto& w = loaded();
        EXPECT_TRUE(w.description(2).starts_with(c.step2)) << c.baud;
        EXPECT_TRUE(w.description(5).starts_with(c.step5)) << c.baud;
        // Step 1 has a single description, whatever the speed.
        EXPECT_TRUE(w.description(1).starts_with("Step 1: Port and Speed\r\n")) << c.baud;
    }
    // Changed at run time as well; an unknown speed leaves what is there.
    auto& w = loaded();
    // Changing the speed while the wizard runs swaps the descriptions as well; an unknown speed
    // keeps the 38400 set already chosen.
    w.SelectBaudDescriptions("38400");
    EXPECT_TRUE(w.description(4).starts_with("Step 4: Demo Programs (38400 baud)"));
    w.SelectBaudDescriptions("19200");
    EXPECT_TRUE(w.description(4).starts_with("Step 4: Demo Programs (38400 baud)"));
}

// Removing burn.com disables step 2 but leaves its frame enabled and shows the step's d
// description. A romimage folder holding only a subfolder counts as no image.
TEST_F(WizardTest, MissingFilesDisableTheirStepAndShowTheDDescription) {
    std::filesystem::remove(release.base() / "bootldr" / "burn.com");
    std::filesystem::remove_all(release.base() / "romimage");
    std::filesystem::create_directories(release.base() / "romimage" / "only-a-folder");
    std::filesystem::remove(release.base() / "stack" / "wlifstk.com");
    auto& w = loaded();
    w.NextStep();
    w.NextStep();
    EXPECT_FALSE(w.view().steps[1].buttonEnabled);
    EXPECT_TRUE(w.view().steps[1].frameEnabled);
    EXPECT_TRUE(w.view().details.starts_with("Step 2: Boot Loader\r\n\r\nThe boot loader files"));
    w.NextStep();
    EXPECT_FALSE(w.view().steps[2].buttonEnabled);
    EXPECT_TRUE(w.view().details.starts_with("Step 3: Operating System\r\n\r\nNo operating"));
    w.NextStep();
    w.NextStep();
    // One stack file is enough for the step; the radio window opens without waiting.
    EXPECT_TRUE(w.view().steps[4].buttonEnabled);
    EXPECT_EQ(host.radioChoices, 1);
    // With the second stack file gone as well, leaving the step and coming back again disables
    // step 5. The radio window is not opened a second time: the count stays at 1.
    std::filesystem::remove(release.base() / "stack" / "ciscstk.com");
    w.Back();
    w.NextStep();
    EXPECT_FALSE(w.view().steps[4].buttonEnabled);
    EXPECT_TRUE(w.view().details.starts_with("Step 5: Radio Stack\r\n\r\nNo radio"));
    EXPECT_EQ(host.radioChoices, 1);
}

TEST_F(WizardTest, EveryStepStartsItsExactCommand) {
    auto& w = loaded();
    const std::string b = release.base().string();
    // Indices 2 and 1 in the port dialog give port 3 and 38400 baud, the -c3 and -b38400 in every
    // command below.
    host.onPortDialog = [&] {
        ASSERT_TRUE(w.PortDialogContinue(2, 1));
        w.StartCradleStep();
    };
    EXPECT_EQ(runStep(1), (Args{utils("docktune"), "-i", "-b38400", "-c3"}));
    EXPECT_EQ(runStep(2), (Args{utils("sendra"), "-y", "-b38400", "-c3", b + "/bootldr/burn.com",
                                b + "/bootldr/bootldr.bin"}));
    // Product index 3 is rfnbios, whose image the step sends by XMODEM.
    host.onProductDialog = [&] { w.ProductContinue(3); };
    EXPECT_EQ(runStep(3),
              (Args{utils("sendra"), "-x", "-b38400", "-c3", b + "/romimage/rfnbios.rom"}));
    EXPECT_EQ(runStep(4), (Args{utils("sendra"), "-y", "-b38400", "-c3", b + "/zmtdemo/*"}));
    EXPECT_EQ(runStep(5),
              (Args{utils("sendra"), "-y", "-b38400", "-c3", b + "/stack/wlifstk.com"}));
    // Choosing the other radio switches step 5 from wlifstk.com to ciscstk.com.
    w.RadioChoiceClosed(true);
    EXPECT_EQ(runStep(5),
              (Args{utils("sendra"), "-y", "-b38400", "-c3", b + "/stack/ciscstk.com"}));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(WizardTest, RomImageProtocolFollowsBootldrpcInAnyCase) {
    struct Case {
        const char* value;
        const char* sw;
    };
    // The setting is compared without regard to case: any spelling of ymodem gives -y, and
    // everything else, including an empty value and y-modem, gives -x.
    const Case cases[] = {{"ymodem", "-y"}, {"YMODEM", "-y"}, {"YModem", "-y"},
                          {"Xmodem", "-x"}, {"", "-x"},       {"y-modem", "-x"}};
    auto& w = loaded();
    host.onProductDialog = [&] { w.ProductContinue(0); };
    for (const auto& c : cases) {
        release.set("Program", "bootldrpc", c.value);
        runStep(4);  // reads the settings again, as steps 2, 4 and 5 do
        // Element 1 of the command is the protocol switch.
        EXPECT_EQ(runStep(3).at(1), c.sw) << c.value;
    }
}

TEST_F(WizardTest, DebugShowsStepCommandsUntilTheSettingsAreReadAgain) {
    auto& w = loaded({"upgrader", "-d"});
    EXPECT_TRUE(w.debugMode());
    host.onPortDialog = [&] {
        w.PortDialogContinue(0, 2);
        w.StartCradleStep();
    };
    // In debug mode the command is shown in a box instead of being started. Indices 0 and 2 give
    // port 1 and 57600 baud, and the runs stay at the two start-up ones.
    w.RunStep(1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, utils("docktune") + " -i -b57600 -c1");
    EXPECT_EQ(release.runs().size(), 2u);
    // Step 2 reads the settings file, which says nothing of debug mode: it starts.
    runStep(2);
    EXPECT_FALSE(w.debugMode());
    EXPECT_EQ(host.boxes.size(), 1u);
    // ... and the file alone decides from now on.
    release.set("Program", "DebugMode", "1");
    w.RunStep(4);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1].text,
              utils("sendra") + " -y -b57600 -c1 " + release.base().string() + "/zmtdemo/*");
    EXPECT_EQ(release.runs().size(), 3u);
}

TEST_F(WizardTest, StackMissingForTheChosenRadioSaysWrongFileAndAsksAgain) {
    release.set("Program", "stackf2", "absent.com");
    auto& w = loaded();
    // Choosing the second radio, whose stack file absent.com is missing, makes step 5 stop with a
    // Wrong File box. The radio window then opens, the only time in this test, and nothing is
    // started.
    w.RadioChoiceClosed(true);
    w.RunStep(5);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "You do not have the correct file on your system for the radio type you selected");
    EXPECT_EQ(host.boxes[0].title, "Wrong File");
    EXPECT_EQ(host.boxes[0].icon, upgrader::MessageIcon::Stop);
    EXPECT_EQ(host.radioChoices, 1);
    EXPECT_EQ(release.runs().size(), 2u);
}

TEST_F(WizardTest, PortDialogRoundTripAndSpeedsOutsideTheList) {
    release.set("Program", "CommPort", "3");
    release.set("Program", "baud", "38400");
    auto& w = loaded();
    // Port 3 and 38400 are found at indices 2 and 1 in the dialog's lists, and continuing with
    // them writes the same values back.
    auto state = w.PortDialogOpening();
    EXPECT_EQ(state.commIndex, 2);
    EXPECT_EQ(state.baudIndex, 1);
    ASSERT_TRUE(w.PortDialogContinue(state.commIndex, state.baudIndex));
    EXPECT_EQ(release.get("Program", "CommPort"), "3");
    EXPECT_EQ(release.get("Program", "baud"), "38400");

    // Values that are in neither list select nothing, index -1.
    release.set("Program", "baud", "19200");
    release.set("Program", "CommPort", "7");
    state = w.PortDialogOpening();
    EXPECT_EQ(state.commIndex, -1);
    EXPECT_EQ(state.baudIndex, -1);
    // Nothing selected: the port stays, the speed becomes the fastest.
    ASSERT_TRUE(w.PortDialogContinue(-1, -1));
    EXPECT_EQ(release.get("Program", "CommPort"), "7");
    EXPECT_EQ(release.get("Program", "baud"), "57600");
    // The speed change also swaps the step descriptions to the 57600 set.
    EXPECT_TRUE(w.description(3).starts_with("Step 3: Operating System (57600 baud)"));
}

TEST_F(WizardTest, PortChoiceThatCannotBeStoredEndsWithTheErrorAndStartsNothing) {
    auto& w = loaded();
    std::filesystem::remove(release.ini());
    // With the settings path now a folder, storing the choice fails: an Error box, one end, and
    // false returned.
    std::filesystem::create_directory(release.ini());  // a folder cannot be written as a file
    EXPECT_FALSE(w.PortDialogContinue(1, 0));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Error detected in Upgrader (frmConfig.Continue).");
    EXPECT_EQ(host.boxes[0].title, "Error");
    EXPECT_EQ(host.ends, 1);
}

TEST_F(WizardTest, ProductsSevenToTenAreHiddenAndOthersNeedTheirImage) {
    auto& w = loaded();
    const auto p = w.ProductChoices();
    // abios, nbios, rfabios, rfnbios present; sabios configured but missing; snbios not set.
    const bool enabled[] = {true, true, true, true, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(p[i].visible) << i;
        EXPECT_EQ(p[i].enabled, enabled[i]) << i;
    }
    for (int i = 6; i < 10; ++i) {
        EXPECT_FALSE(p[i].visible) << i;
        EXPECT_FALSE(p[i].enabled) << i;
    }
    EXPECT_EQ(p[0].caption, "Alphanumeric Veltrix");
    EXPECT_EQ(p[9].caption, "IButton Numeric Veltrix");
}

TEST_F(WizardTest, EachStepNotesHowItsProgramEndedInWords) {
    struct Case {
        const char* program;
        int step;
        int code;
        const char* text;
        bool failed;
    };
    const Case cases[] = {
        {"sendra", 2, 0, "Done", false},
        {"sendra", 2, 1, "Transfer failed (code 1)", true},
        {"sendra", 4, 2, "Aborted or closed (code 2)", true},
        {"sendra", 4, 3, "Port or cradle failed (code 3)", true},
        {"sendra", 5, 4, "Receive timed out (code 4)", true},
        {"sendra", 5, 9, "Failed (code 9)", true},
        {"sendra", 5, 128 + 15, "Stopped by signal 15", true},
        {"docktune", 1, 0, "Cradle rate confirmed", false},
        {"docktune", 1, 1, "Rate not confirmed (code 1)", true},
        {"docktune", 1, 2, "Port not usable (code 2)", true},
    };
    // While a step's program runs, its note reads "<program> started". The note changes to the
    // words for the exit code only once the exit has arrived and DeliverProgramExits has passed it
    // on. The exit count grows across cases because the host keeps counting.
    auto& w = loaded();
    host.onPortDialog = [&] { w.StartCradleStep(); };
    int exits = 0;
    for (const auto& c : cases) {
        // An exit code above 128 is reported as a signal: 143 - 128 = 15.
        release.setExitCode(c.program, c.code);
        w.RunStep(c.step);
        EXPECT_EQ(w.view().steps[c.step - 1].outcome.text, std::string(c.program) + " started");
        ASSERT_TRUE(host.waitForExits(++exits));
        w.DeliverProgramExits();
        EXPECT_EQ(w.view().steps[c.step - 1].outcome.text, c.text);
        EXPECT_EQ(w.view().steps[c.step - 1].outcome.failed, c.failed) << c.text;
    }
    // With its execute bits removed, sendra cannot be started at all, so the failure shows at once
    // and there is no exit to deliver.
    std::filesystem::permissions(release.base() / "utils" / "sendra",
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::remove);
    w.RunStep(2);
    EXPECT_TRUE(w.view().steps[1].outcome.failed);
    EXPECT_EQ(w.view().steps[1].outcome.text, "sendra could not be started: Access is denied.");
}

// A second press of a step's button (a double click) while its program runs starts nothing:
// a second sendra would hand its files to the first and end with 0 at once, and the note
// would say "Done" while the first still sends. The note tells the program's own end.
TEST_F(WizardTest, AStepWhoseProgramStillRunsIgnoresItsButton) {
    auto& w = loaded();
    host.onPortDialog = [&] { w.StartCradleStep(); };
    // The first run is set to pause 0.5 s and end with 1. The settings are then changed to end at
    // once with 0, so a second start would show Done, and the check that the note never reads Done
    // proves no second run.
    for (const auto& [program, step] :
         {std::pair<std::string, int>{"sendra", 2}, {"docktune", 1}}) {
        SCOPED_TRACE(program);
        const std::size_t runsBefore = release.runs().size();
        release.setExitCode(program, 1);
        release.setPause(program, "0.5");
        w.RunStep(step);
        ASSERT_TRUE(release.waitForRuns(runsBefore + 1));
        release.setExitCode(program, 0);
        release.setPause(program, "");
        w.RunStep(step);
        EXPECT_EQ(w.view().steps[step - 1].outcome.text, program + " still running");
        EXPECT_FALSE(w.view().steps[step - 1].outcome.failed);
        // Exits are delivered every 10 ms for up to 10 s, until the note no longer ends in
        // "running".
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (w.view().steps[step - 1].outcome.text.ends_with("running") &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            w.DeliverProgramExits();
        }
        // Only the first run happened, and its code 1 decides the note.
        EXPECT_EQ(release.runs().size(), runsBefore + 1);
        EXPECT_TRUE(w.view().steps[step - 1].outcome.failed);
        EXPECT_NE(w.view().steps[step - 1].outcome.text, "Done");
        // Once it has ended, the button starts the step again.
        w.RunStep(step);
        ASSERT_TRUE(release.waitForRuns(runsBefore + 2));
    }
}

TEST(ShortBase, IsTheShortFormWhereItNamesTheSameFolder) {
    testsupport::TempDir dir;
    const auto shortOne = dir / "veltsys";
    const auto longOne = dir / "Veltrix OS and Tools";
    std::filesystem::create_directories(shortOne);
    std::filesystem::create_directories(longOne);
    const std::string tmp = dir.path().string();
    // A trailing slash is dropped from the folder's name.
    EXPECT_EQ(upgrader::ResolveShortBase(shortOne.string() + "/"), shortOne.string());
    // No alias exists on disk here: the folder is named as it is.
    EXPECT_EQ(upgrader::ResolveShortBase(longOne.string()), longOne.string());
    // A missing path and a plain file both give no folder.
    EXPECT_EQ(upgrader::ResolveShortBase((dir / "missing").string()), std::nullopt);
    testsupport::writeFile(dir / "file", "x");
    EXPECT_EQ(upgrader::ResolveShortBase((dir / "file").string()), std::nullopt);
}

}  // namespace
