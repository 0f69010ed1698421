#include "fleet/child_passwords.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/secret_text.h"

namespace fleet {

ChildPasswordsEnd ReadChildPasswords(int nFd, platform::CSignalPipe& signals, Passwords& out,
                                     platform::ReadOutcome& read) {
  struct stat info {};
  if (::fstat(nFd, &info) != 0) {
    read.end = platform::ReadEnd::Failed;
    read.nErrno = errno;
    return ChildPasswordsEnd::Unreadable;
  }
  std::string strText;
  read = platform::ReadToEnd(nFd, info, signals, MAX_PASSWORD_INPUT, platform::PIPE_READ_LIMIT_MS, strText);
  ChildPasswordsEnd end = ChildPasswordsEnd::Unreadable;
  if (read.end == platform::ReadEnd::Whole) {
    std::vector<std::string> vecLines = SplitPasswordLines(strText);
    end = TakePasswordLines(vecLines, false, out) == LinesFault::None ? ChildPasswordsEnd::Read
                                                                       : ChildPasswordsEnd::NoPassword;
    if (end == ChildPasswordsEnd::Read && !out.bHasAdmin) out.strAdmin = out.strLogin;
    out.bHasAdmin = true;
  }
  platform::WipeSecret(strText);
  return end;
}

}  // namespace fleet
