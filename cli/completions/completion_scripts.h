// The shell completions of zb-firmcast-cli, written from the program's own
// option and command tables (cli/cli_options.h): the commands, every public
// option, file names for the options whose value is a file, and nothing for
// a number or a time. The options the program keeps to itself are never
// offered.
#pragma once

#include <string>

namespace cli {

// For bash-completion: /usr/share/bash-completion/completions/zb-firmcast-cli,
// which defines _zb_firmcast_cli and binds it with complete -F.
std::string BashCompletionScript();

// For zsh's completion system: /usr/share/zsh/vendor-completions/_zb-firmcast-cli.
std::string ZshCompletionScript();

}  // namespace cli
