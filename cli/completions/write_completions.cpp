// make-completions: writes the shell completions of zb-firmcast-cli, built
// from its option table, for the package to install.
//   make-completions BASH_FILE ZSH_FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/completions/completion_scripts.h"

namespace {

bool WriteFile(const char* pszPath, const std::string& strText) {
  std::ofstream file(pszPath, std::ios::binary | std::ios::trunc);
  file << strText;
  file.close();
  if (!file) {
    std::fprintf(stderr, "make-completions: cannot write %s\n", pszPath);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-completions BASH_FILE ZSH_FILE\n");
    return 2;
  }
  const bool bBash = WriteFile(argv[1], cli::BashCompletionScript());
  const bool bZsh = WriteFile(argv[2], cli::ZshCompletionScript());
  return bBash && bZsh ? 0 : 1;
}
