// Secrets held in memory (passwords) are overwritten before their memory is
// given back, so that they do not linger in freed heap blocks or a core.
#pragma once

#include <string>

namespace platform {

// Overwrites the text's bytes with zeros (a write the compiler may not drop)
// and empties it.
void WipeSecret(std::string& secret);

}  // namespace platform
