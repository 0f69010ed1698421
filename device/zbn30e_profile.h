// The QUARNE ZBN30e, the router model this program upgrades.
#pragma once

#include "device/device_profile.h"

// The revision of the firmware the program carries for it (also the start of
// the generated test image's header).
inline constexpr char ZBN30E_FIRMWARE_REVISION[] = "QUARNE ZBN30e Rev. 3.02.15";

const DeviceProfile& Zbn30eProfile();
