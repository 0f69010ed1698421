// The texts the settings file's name is built from. Kept in this one place
// until the application's string table provides them.
#pragma once

namespace settings {

// The application title (string resource 57344).
inline constexpr char APP_TITLE[] = "ZB-Firmcast";
// The settings file's name tag (string resource 107).
inline constexpr char SETTINGS_FILE_TAG[] = "V080";
// The address the program starts with when nothing is remembered.
inline constexpr char DEFAULT_ROUTER_ADDRESS[] = "192.168.0.1";

}  // namespace settings
