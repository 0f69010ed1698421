#include "settings/set_data.h"

#include "platform/wait_cursor.h"
#include "settings/file_byte_reader.h"
#include "settings/settings_names.h"

CSetData::CSetData() : CSetData(settings::FileOps::System()) {}

CSetData::CSetData(const settings::FileOps& fileOps)
    : m_fileOps(fileOps), m_strFileTag(settings::SETTINGS_FILE_TAG) {
  Load();
}

CSetData::CSetData(InMemory)
    : m_fileOps(settings::FileOps::System()), m_bInMemory(true), m_strFileTag(settings::SETTINGS_FILE_TAG) {
  SetDefaultHistory();
}

CSetData::~CSetData() {
  if (IsChanged()) Save();
}

void CSetData::GetHistory(settings::HistoryBlock& history) const {
  for (std::size_t i = 0; i < settings::HISTORY_ENTRY_COUNT; ++i) history[i] = m_strHistory[i];
  history[settings::HISTORY_ENTRY_COUNT] = m_strLastAddress;
}

void CSetData::SetHistory(const settings::HistoryBlock& history) {
  for (std::size_t i = 0; i < settings::HISTORY_ENTRY_COUNT; ++i) m_strHistory[i] = history[i];
  m_strLastAddress = history[settings::HISTORY_ENTRY_COUNT];
  SetChanged();
}

std::string CSetData::GetFileName() const {
  return std::string(settings::APP_TITLE) + m_strFileTag + ".dat";
}

bool CSetData::Load() {
  if (m_bInMemory) return false;
  CWaitCursor wait;
  const std::string name = GetFileName();
  settings::FileByteReader reader;
  if (!reader.Open(name)) {
    // Missing or unreadable: write the defaults and read them back.
    SetDefaultHistory();
    Save();
    if (!reader.Open(name)) return false;  // the defaults stay in memory
  }
  // A damaged file (it ends inside the 11 strings, a length runs past its
  // end, wide text that has no Shift_JIS form) still counts as read: the
  // strings before the damage stay, every later one keeps its default. The
  // file itself is left as it is, so nothing in it is lost unless the
  // history changes and the file is written anew.
  SetDefaultHistory();
  settings::CSettingsArchive ar(reader);
  Serialize(ar);
  return true;
}

void CSetData::Save() {
  if (m_bInMemory) return;
  CWaitCursor wait;
  std::vector<std::uint8_t> bytes;
  settings::CSettingsArchive ar(bytes);
  Serialize(ar);
  if (!ar.StoreOk()) return;  // a string too long for the format: keep the old file
  // A file that cannot be written stays as it was; nothing is reported.
  settings::ReplaceFileContents(GetFileName(), bytes, m_fileOps);
}

void CSetData::SetDefaultHistory() {
  m_strHistory[0] = settings::DEFAULT_ROUTER_ADDRESS;
  for (std::size_t i = 1; i < settings::HISTORY_ENTRY_COUNT; ++i) m_strHistory[i].clear();
  m_strLastAddress = settings::DEFAULT_ROUTER_ADDRESS;
}

void CSetData::SetChanged() { m_bChanged = true; }

bool CSetData::IsChanged() const { return m_bChanged; }

void CSetData::Serialize(settings::CSettingsArchive& ar) {
  if (ar.IsStoring()) {
    for (const std::string& text : m_strHistory) ar << text;
    ar << m_strLastAddress;
  } else {
    for (std::string& text : m_strHistory) ar >> text;
    ar >> m_strLastAddress;
  }
}
