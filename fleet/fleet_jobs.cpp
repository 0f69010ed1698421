/*
 * Narrows a parsed fleet file and turns what is left into jobs, in the file's order. All steps
 * work on the same FleetFile, and JobsOf comes last and once, since it wipes the passwords it has
 * copied.
 */
#include "fleet/fleet_jobs.h"

#include "platform/secret_text.h"

namespace fleet {

std::size_t LeaveOutDone(FleetFile& file, const RouterPasts& mapPasts) {
  std::vector<FleetRouter> vecLeft;
  for (FleetRouter& r : file.vecRouters) {
    auto it = mapPasts.find(FleetAddressNumber(r.strAddress).value_or(0));
    // A router without a past or a last result stays in.
    if (it == mapPasts.end() || !it->second.lastResult || !IsDone(*it->second.lastResult))
      vecLeft.push_back(std::move(r));
  }
  // Counted before the list is replaced: 5 routers with 3 left gives 2.
  const std::size_t nDone = file.vecRouters.size() - vecLeft.size();
  file.vecRouters = std::move(vecLeft);
  file.bAllPasswords = true;
  for (const FleetRouter& r : file.vecRouters) file.bAllPasswords = file.bAllPasswords && r.bOwnPasswords;
  return nDone;
}

// The pointer goes into file.vecRouters, so LeaveOutDone, which replaces that list, makes it
// dangle.
const FleetRouter* FirstWithoutAdmin(const FleetFile& file, bool bSeparateAdmin) {
  for (const FleetRouter& r : file.vecRouters)
    if (r.bOwnPasswords && bSeparateAdmin && !r.strAdmin) return &r;
  return nullptr;
}

std::vector<FleetJob> JobsOf(FleetFile& file, const CommonLogin& common, const RouterPasts& mapPasts, bool bBehind) {
  std::vector<FleetJob> vecJobs;
  for (FleetRouter& r : file.vecRouters) {
    FleetJob job;
    job.strAddress = r.strAddress;
    job.strSite = r.strSite;
    if (bBehind) job.strBehind = r.strBehind;
    job.strLogin = r.bOwnPasswords ? r.strLogin : common.strLogin;
    // A line with only a login password gets an empty strAdmin, never the common one.
    job.strAdmin = r.bOwnPasswords ? r.strAdmin.value_or("") : common.bSeparateAdmin ? common.strAdmin : "";
    job.bSeparateAdmin = r.bOwnPasswords ? r.strAdmin.has_value() : common.bSeparateAdmin;
    GivePast(mapPasts, job);
    vecJobs.push_back(std::move(job));
    platform::WipeSecret(r.strLogin);
    if (r.strAdmin) platform::WipeSecret(*r.strAdmin);
  }
  return vecJobs;
}

}  // namespace fleet
