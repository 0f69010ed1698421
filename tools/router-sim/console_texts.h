// Texts of the simulated console in its three languages. Japanese texts are
// byte strings in Shift_JIS or EUC-JP, as the console sends them.
#pragma once

#include <string_view>

#include "tools/router-sim/sim_options.h"

namespace routersim {

struct ConsoleTexts {
  std::string_view strUnknownCommand;
  std::string_view strAdminBusy;
  std::string_view strBadAdminPassword;
  std::string_view strNeedAdmin;
  std::string_view strBadParameter;
  std::string_view strTftpHostLabel;
  std::string_view strMore;
};

const ConsoleTexts& TextsFor(ConsoleLanguage language);

}  // namespace routersim
