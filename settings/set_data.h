// The settings record: what the program remembers from one run to the next,
// the address history and the last used address. Nothing else is kept in
// it: the connection parameters of a run go from the dialog to the run.
//
// The window program owns one record. Creating it reads the settings file
// "ZB-FirmcastV080.dat" in the current working directory; destroying it
// writes the file back, but only when the history changed.
#pragma once

#include <array>
#include <string>

#include "settings/file_replace.h"
#include "settings/settings_file.h"

class CSetData {
 public:
  // Reads the settings file (creating it with the defaults when none can be
  // read).
  CSetData();
  // The same, with the file operations of a save going through `fileOps`
  // (which must outlive the record). Lets a test make a write fail.
  explicit CSetData(const settings::FileOps& fileOps);
  // A record that lives in memory only: it reads no file and writes none
  // (the default history). For a program that
  // must leave the user's settings file alone.
  struct InMemory {};
  explicit CSetData(InMemory);
  // Writes the file when the history changed.
  virtual ~CSetData();

  CSetData(const CSetData&) = delete;
  CSetData& operator=(const CSetData&) = delete;

  // Entries 0 to 9 are the history, index 10 the last used address.
  void GetHistory(settings::HistoryBlock& history) const;
  // Copies all 11 strings in and marks the record changed.
  void SetHistory(const settings::HistoryBlock& history);

  // Reads the file. True when a file was read, including one just created
  // with the defaults. Never fails loudly.
  bool Load();
  // Writes the file (atomically: a temporary file beside it, renamed over
  // it). Reports nothing; a file that cannot be written stays untouched.
  // An in-memory record writes nothing.
  void Save();

  // Entry 0 and the last used address "192.168.0.1", entries 1 to 9 empty.
  void SetDefaultHistory();

  void SetChanged();
  bool IsChanged() const;

  // Moves the 11 strings of the history block in file order: reads when the
  // archive is loading, writes when it is storing.
  void Serialize(settings::CSettingsArchive& ar);

  // "ZB-FirmcastV080.dat": the application title followed by the file tag.
  std::string GetFileName() const;

 private:
  const settings::FileOps& m_fileOps;
  bool m_bChanged = false;
  bool m_bInMemory = false;
  std::array<std::string, settings::HISTORY_ENTRY_COUNT> m_strHistory;
  std::string m_strLastAddress;
  std::string m_strFileTag;
};
