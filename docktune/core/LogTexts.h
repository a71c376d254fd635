/*
 * Keeps the window caption and the log list's fixed wording as constants, so the dialogue and the
 * forms show the same words. Lines that report the detail of a step begin with four spaces; lines
 * that name a step or report its end have none.
 */
#pragma once
// The lines the program writes into its log list, as users and support staff know them.
// "Verifing" is spelled as it has always been shown.

#include <string_view>

namespace docktune::text {

// Also the title of both windows: frmMain and frmPleaseWait set it from here.
inline constexpr std::string_view kCaption = "Dockwell Configuration";

inline constexpr std::string_view kPleaseWait = "Please Wait...";
inline constexpr std::string_view kStartingDiagnostic = "Starting Diagnostic";
inline constexpr std::string_view kInitializingCommPort = "Initializing Comm Port";
inline constexpr std::string_view kUnableToInitialize = "    Unable to Initialize Comm Port";
inline constexpr std::string_view kSearching = "Searching for Dockwell";
// Ends in a space, as kVersion and kSettingTo do.
inline constexpr std::string_view kCurrentlySetTo = "    Dockwell currently set to ";
inline constexpr std::string_view kVersion = "    Dockwell Version: ";
// The not-found message spans three log lines, kNotFound1 to kNotFound3.
inline constexpr std::string_view kNotFound1 = "Dockwell not found, Check Cables";
inline constexpr std::string_view kNotFound2 = "and dip Switch Settings.";
inline constexpr std::string_view kNotFound3 = "Power Dockwell Off and then On";
inline constexpr std::string_view kInserted = "    Veltrix is inserted in the Dockwell";
inline constexpr std::string_view kNotInserted = "    Veltrix is not inserted in the Dockwell";
inline constexpr std::string_view kDiagnosticComplete = "Diagnostic complete";
inline constexpr std::string_view kConfiguring = "Configuring Dockwell";
inline constexpr std::string_view kSettingTo = "    Setting Dockwell to ";
inline constexpr std::string_view kVerifying = "    Verifing New Setting";
inline constexpr std::string_view kSuccessful = "    Configuration Successful";
inline constexpr std::string_view kFailed = "    Configuration Failed, Check Dip Switch";
inline constexpr std::string_view kConfigurationComplete = "Configuration complete";

}  // namespace docktune::text
