// What one simulated router remembers across console sessions and restarts:
// its TFTP host setting and the firmware revision it runs. The console
// changes the first, a flash write (after a restart) the second.
#pragma once

#include <functional>
#include <string>

namespace routersim {

struct RouterState {
  std::string strTftpHost;  // "none", "any" or a dotted address
  std::string strRevision;  // e.g. "3.01.07"
  std::function<void()> onChanged;  // told after every change (log and state file)

  void Changed() const {
    if (onChanged) onChanged();
  }
};

}  // namespace routersim
