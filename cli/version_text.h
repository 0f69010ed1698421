// What --version prints: "zb-firmcast-cli 0.8.0.1" (the product version),
// then the installed VERSION file's text (product name, internal name, file
// and product version, program version, the firmware revision carried).
#pragma once

namespace cli {
extern const char* const VERSION_TEXT;
}
