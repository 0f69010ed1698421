/*
 * Writes the routers' inventory as CSV or as a JSON array, one entry per router. Row turns a
 * history into an ordered JSON object that both writers share; CsvValue and CsvField then turn its
 * values into CSV text.
 */
#include "fleet/inventory.h"

#include <nlohmann/json.hpp>

#include "fleet/markup_text.h"

namespace fleet {

namespace {

using Json = nlohmann::ordered_json;

Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json YesNo(std::optional<bool> value) { return value ? Json(*value) : Json(nullptr); }

// Unknown becomes null, so it stays distinct from no.
std::optional<bool> TrustValue(Trust trust) {
  if (trust == Trust::Unknown) return std::nullopt;
  return trust == Trust::Yes;
}

// The columns, defined once for both forms.
Json Row(const RouterHistory& router) {
  // The object keeps insertion order, so the order of these lines is the order of the CSV columns.
  Json row = Json::object();
  row["address"] = router.strAddress;
  row["site"] = OrNull(router.site);
  row["revision"] = OrNull(router.lastRevision);
  row["revision_seen"] = router.tRevisionSeen ? Json(IsoUtc(*router.tRevisionSeen)) : Json(nullptr);
  row["built_in"] = YesNo(router.onBuiltIn);
  row["result"] = ResultName(router.word.result);
  row["ended"] = IsoUtc(router.word.tEnded);
  row["plan"] = router.plan ? Json(PlanName(*router.plan)) : Json(nullptr);
  row["images_received"] = router.nImagesReceived;
  row["tries"] = router.nTries;
  row["trusts_this_pc"] = YesNo(TrustValue(router.trust));
  return row;
}

std::string CsvValue(const std::string& strKey, const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  // A null in these two columns reads "unknown"; in others it is an empty field. A new yes/no
  // column has to be added here.
  const bool bYesNo = strKey == "built_in" || strKey == "trusts_this_pc";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  return bYesNo ? "unknown" : "";
}

}  // namespace

std::string CsvField(std::string_view strValue) {
  std::string strText = PlainText(strValue);
  std::string strField = "\"";
  // Spreadsheets may run text with such a start as a formula, so =1+1 is written as '=1+1.
  if (!strText.empty() && std::string_view("=+-@\t\r").find(strText.front()) != std::string_view::npos) strField += '\'';
  for (char c : strText) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') strField += '"';
    strField += c;
  }
  return strField + "\"";
}

std::string InventoryCsv(const std::vector<RouterHistory>& vecRouters) {
  std::string strCsv;
  // Only the keys of this default row are used, so there is a header even without routers.
  const Json header = Row(RouterHistory{});
  for (auto it = header.begin(); it != header.end(); ++it) strCsv += (it == header.begin() ? "" : ",") + CsvField(it.key());
  strCsv += "\r\n";
  for (const RouterHistory& router : vecRouters) {
    const Json row = Row(router);
    for (auto it = row.begin(); it != row.end(); ++it)
      strCsv += (it == row.begin() ? "" : ",") + CsvField(CsvValue(it.key(), it.value()));
    strCsv += "\r\n";
  }
  return strCsv;
}

std::string InventoryJson(const std::vector<RouterHistory>& vecRouters) {
  Json rows = Json::array();
  for (const RouterHistory& router : vecRouters) rows.push_back(Row(router));
  // Non-ASCII text stays as UTF-8; invalid bytes are replaced, where the default handler would
  // throw.
  return rows.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace fleet
