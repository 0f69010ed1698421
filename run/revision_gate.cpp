/*
 * Ranks a router's revision against the built-in one, and reads the built-in one from the device
 * profile.
 */
#include "run/revision_gate.h"

#include "device/firmware_revision.h"

RevisionVerdict JudgeRevision(const std::optional<std::string>& revision, std::string_view strBuiltIn) {
  if (!revision || strBuiltIn.empty()) return RevisionVerdict::Upgrade;
  int nOrder = CompareFirmwareRevisions(*revision, strBuiltIn);
  if (nOrder == 0) return RevisionVerdict::Current;
  return nOrder > 0 ? RevisionVerdict::Newer : RevisionVerdict::Upgrade;
}

std::string BuiltInRevision(const DeviceProfile& profile) {
  // When no revision is found the result is empty, which JudgeRevision answers with Upgrade.
  return FindFirmwareRevision(profile.pszFirmwareRevision != nullptr ? profile.pszFirmwareRevision : "").value_or("");
}
