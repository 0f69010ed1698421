// The settings record (g_pSetData) that the console session reads and
// writes keeps its file in the current directory. A test suite that needs
// it calls EnterScratchSettingsDir from SetUpTestSuite and
// LeaveScratchSettingsDir from TearDownTestSuite: the record lives in a
// temporary directory of its own and is gone afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/set_data.h"

namespace console_test {

// Makes a temporary directory named after prefix, changes into it and
// creates the settings record; dir receives the directory's path.
inline void EnterScratchSettingsDir(const char* prefix, std::string& dir) {
  std::string path = std::string("/tmp/") + prefix + "-XXXXXX";
  ASSERT_NE(mkdtemp(path.data()), nullptr);
  dir = path;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  if (g_pSetData == nullptr) g_pSetData = new CSetData();
}

// Deletes the settings record and its file and removes the directory.
inline void LeaveScratchSettingsDir(const std::string& dir) {
  if (g_pSetData != nullptr) {
    std::string file = g_pSetData->GetFileName();
    delete g_pSetData;
    g_pSetData = nullptr;
    std::remove(file.c_str());
  }
  if (chdir("/") == 0) rmdir(dir.c_str());
}

}  // namespace console_test
