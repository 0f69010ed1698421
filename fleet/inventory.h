// The inventory of a rollout: one row per router, for spreadsheets and
// scripts ("which routers still run the old revision?"): its address, site,
// the revision it was last seen with and when, whether that is the built-in
// revision, its latest result and plan, the images it received, its tries,
// and whether it trusts this PC as its TFTP host.
//
// Its columns (CSV header, JSON keys), in this order: address, site,
// revision, revision_seen, built_in, result, ended, plan, images_received,
// tries, trusts_this_pc. JSON: an array of objects, null where unknown,
// built_in and trusts_this_pc true, false or null. CSV (RFC 4180): a header
// line, every field in double quotes (a quote doubled), CR LF line ends,
// UTF-8 without a byte order mark; unknown is an empty field, except
// built_in and trusts_this_pc, which read yes, no or unknown; a field that
// begins with =, +, -, @, a tab or a CR gets a ' before it, so that no
// spreadsheet runs it as a formula.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fleet/report_history.h"

namespace fleet {

std::string InventoryCsv(const std::vector<RouterHistory>& vecRouters);
std::string InventoryJson(const std::vector<RouterHistory>& vecRouters);

// One CSV field as the inventory writes it: quoted, neutralised.
std::string CsvField(std::string_view strValue);

}  // namespace fleet
