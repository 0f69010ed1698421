// A scratch file of this process for the targets that must go through a
// file, removed when the process ends. It lives in memory (/dev/shm) when the
// machine has it: a file on disk that is truncated and rewritten for every
// input makes the file system flush it, and the fuzzer crawls.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_check.h"

namespace fuzz {

inline const std::string& ScratchFilePath() {
  static const std::string path = [] {
    struct stat st {};
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
    std::string pattern = dir + "/firmcast-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    static const std::string removeAtExit = pattern;
    std::atexit([] { ::unlink(removeAtExit.c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace fuzz
