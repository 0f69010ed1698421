// The folder a benchmark works in: /tmp/bench-<name>-XXXXXX, with store/
// for what its simulated routers receive and pw, the password file (0600)
// the program is given; removed with all in it when the benchmark is done.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// The folder made; empty when it could not be.
inline std::string MakeBenchFolder(const std::string& strName, const std::string& strPassword) {
  std::string strTemplate = "/tmp/bench-" + strName + "-XXXXXX";
  if (!mkdtemp(strTemplate.data())) return "";
  mkdir((strTemplate + "/store").c_str(), 0700);
  std::ofstream(strTemplate + "/pw") << strPassword << "\n";
  chmod((strTemplate + "/pw").c_str(), 0600);
  return strTemplate;
}

inline void RemoveBenchFolder(const std::string& strName, const std::string& strDir) {
  std::string strCommand = "rm -rf " + strDir;
  if (system(strCommand.c_str()) != 0)
    fprintf(stderr, "bench-%s: could not remove %s\n", strName.c_str(), strDir.c_str());
}
