/*
 * Turns a ReportLine into one line of JSON and back, and splits a report's text into such lines.
 * WriteReportLine emits the keys in a fixed order and in the current form. ReadReportLine settles
 * the address and the result first, then pulls the other keys through one CFields, which gathers
 * type errors in a single flag that is asked again at the end. Whether the "plan" key is there
 * decides if a line is read as a check or an upgrade, so the writer gives it to checks alone. Enum
 * names come from tables used in both directions.
 */
#include "fleet/report_line.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace fleet {

namespace {

using Json = nlohmann::ordered_json;

// Each table is indexed by its enum's value, so its entries must stand in the enumerators' order:
// "transfer" at index 2 is ReportPhase::Transfer. An enumerator added in the middle needs its name
// at the same place, or later names shift.
constexpr const char* PHASE_NAMES[] = {"not-started", "console", "transfer", "flashing", "cleanup", "done"};
constexpr const char* TIMED_PHASE_NAMES[] = {"console", "transfer", "flashing", "verify", "cleanup"};
constexpr const char* HOST_AFTER_NAMES[] = {"unchanged", "this-pc", "none", "restored", "unknown"};
constexpr const char* STOP_CAUSE_NAMES[] = {"canary",    "wave-gate",   "failure-limit", "window",
                                            "interrupt", "report-lost", "unknown"};

template <typename Enum, std::size_t N>
std::optional<Enum> FromName(const char* const (&names)[N], std::string_view strName) {
  for (std::size_t i = 0; i < N; ++i)
    if (strName == names[i]) return static_cast<Enum>(i);
  return std::nullopt;
}

Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json HostJson(const std::optional<TftpHostSetting>& setting) {
  if (!setting) return nullptr;
  Json host = Json::object();
  host["mode"] = setting->strMode;
  host["address"] = setting->strAddress;
  return host;
}

Json PhasesJson(const std::vector<PhaseSpan>& vecPhases) {
  // ordered_json keeps insertion order, so the phases come out in the vector's order. A phase
  // listed twice would leave one key, with the later span's times.
  Json phases = Json::object();
  for (const PhaseSpan& span : vecPhases) {
    Json times = Json::object();
    times["began"] = IsoUtc(span.tBegan);
    times["ended"] = IsoUtc(span.tEnded);
    phases[TimedPhaseName(span.phase)] = std::move(times);
  }
  return phases;
}

// The seconds with their milliseconds, as a number: 12.3 for 12.300.
double Milliseconds(double dSeconds) { return std::round(dSeconds * 1000.0) / 1000.0; }

// Indent -1 keeps everything on one line, and line breaks inside strings are escaped. Bytes that
// are not valid UTF-8 become the replacement character, where the default handler would throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The whole text: a NUL inside it would end what inet_pton reads, and the
// bytes after it would be carried into every output.
bool IsIpv4(const std::string& strText) {
  in_addr address{};
  return strText.find('\0') == std::string::npos && ::inet_pton(AF_INET, strText.c_str(), &address) == 1;
}

// Reading: each optional key is taken when present with the right type;
// a known key of another type makes the line unreadable.
class CFields {
 public:
  explicit CFields(const Json& json) : m_json(json) {}
  bool Ok() const { return m_bOk; }

  // An absent key leaves out untouched, so the caller's default stands; a null counts as a wrong
  // type here, but not in the OrNull readers.
  void Text(const char* pszKey, std::string& out) {
    if (const Json* p = Find(pszKey)) {
      if (p->is_string()) out = p->get<std::string>();
      else m_bOk = false;
    }
  }
  void TextOrNull(const char* pszKey, std::optional<std::string>& out) {
    if (const Json* p = Find(pszKey)) {
      if (p->is_string()) out = p->get<std::string>();
      else if (!p->is_null()) m_bOk = false;
    }
  }
  template <typename Number>
  void Whole(const char* pszKey, Number& out) {
    if (const Json* p = Find(pszKey)) {
      // A number written as 3.0 is parsed as floating point and so refused.
      if (p->is_number_integer()) out = p->get<Number>();
      else m_bOk = false;
    }
  }
  template <typename Number>
  void WholeOrNull(const char* pszKey, std::optional<Number>& out) {
    if (const Json* p = Find(pszKey)) {
      if (p->is_number_integer()) out = p->get<Number>();
      else if (!p->is_null()) m_bOk = false;
    }
  }
  void Real(const char* pszKey, double& out) {
    if (const Json* p = Find(pszKey)) {
      if (p->is_number()) out = p->get<double>();
      else m_bOk = false;
    }
  }
  void Time(const char* pszKey, WallTime& out) {
    std::string strText;
    Text(pszKey, strText);
    // Reached for an absent key, an empty string, and a wrong type, for which Text has already
    // cleared m_bOk.
    if (strText.empty()) return;
    if (std::optional<WallTime> t = ParseIsoUtc(strText)) out = *t;
    else m_bOk = false;
  }
  void Host(const char* pszKey, std::optional<TftpHostSetting>& out) {
    const Json* p = Find(pszKey);
    if (p == nullptr || p->is_null()) return;
    // The const operator[] needs its key to exist, hence contains first. Only "mode" is required:
    // an "address" that is absent or no string leaves strAddress empty without a fault.
    if (!p->is_object() || !p->contains("mode") || !(*p)["mode"].is_string()) {
      m_bOk = false;
      return;
    }
    TftpHostSetting setting{(*p)["mode"].get<std::string>(), ""};
    if (p->contains("address") && (*p)["address"].is_string()) setting.strAddress = (*p)["address"].get<std::string>();
    out = setting;
  }
  // "phases": an object of the phases named above; a name this form does
  // not know (a later form's) is passed over.
  void Phases(const char* pszKey, std::vector<PhaseSpan>& out) {
    const Json* p = Find(pszKey);
    if (p == nullptr || p->is_null()) return;
    if (!p->is_object()) {
      m_bOk = false;
      return;
    }
    for (auto it = p->begin(); it != p->end(); ++it) {
      std::optional<TimedPhase> phase = TimedPhaseFromName(it.key());
      if (!phase) continue;
      std::optional<WallTime> tBegan = TimeIn(*it, "began"), tEnded = TimeIn(*it, "ended");
      // A known phase needs both times; an end equal to its start passes. Spans pushed before a
      // bad one stay in out, so the caller must heed Ok().
      if (!tBegan || !tEnded || *tEnded < *tBegan) {
        m_bOk = false;
        return;
      }
      out.push_back(PhaseSpan{*phase, *tBegan, *tEnded});
    }
    // Restores the order in which the phases began, whatever the object's order; phases with equal
    // starts keep the order they had in the line.
    std::stable_sort(out.begin(), out.end(), [](const PhaseSpan& a, const PhaseSpan& b) { return a.tBegan < b.tBegan; });
  }
  // "stop": a cause this form does not know is Unknown, not a fault.
  void Stop(const char* pszKey, std::optional<StopCause>& out) {
    std::optional<std::string> name;
    TextOrNull(pszKey, name);
    if (name) out = FromName<StopCause>(STOP_CAUSE_NAMES, *name).value_or(StopCause::Unknown);
  }
  // Unlike in Stop, an unknown name is a fault here, and so is null. An absent key keeps the value
  // the caller set beforehand.
  template <typename Enum>
  void Named(const char* pszKey, Enum& out, std::optional<Enum> (*fromName)(std::string_view)) {
    if (const Json* p = Find(pszKey)) {
      std::optional<Enum> value = p->is_string() ? fromName(p->get<std::string>()) : std::nullopt;
      if (value) out = *value;
      else m_bOk = false;
    }
  }

 private:
  static std::optional<WallTime> TimeIn(const Json& object, const char* pszKey) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(pszKey);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return ParseIsoUtc(it->get<std::string>());
  }
  const Json* Find(const char* pszKey) const {
    auto it = m_json.find(pszKey);
    return it == m_json.end() ? nullptr : &*it;
  }

  const Json& m_json;
  // Once false it stays false, so many keys can be read in a row and the flag asked once.
  bool m_bOk = true;
};

// Needs line.result to be set already, since the default phase is derived from it.
void ReadUpgradeFields(CFields& fields, ReportLine& line) {
  fields.Whole("bytes", line.nBytes);
  fields.Whole("resends", line.nResends);
  fields.Host("tftp_host_before", line.tftpHostBefore);
  // A line of the first form has no phase: it ended where its result says.
  line.phase = line.result == Result::Ok ? ReportPhase::Done : ReportPhase::Console;
  fields.Named("phase", line.phase, &PhaseFromName);
  // The struct's own default, Unchanged, would claim that the host was never sent, which a line
  // without the key does not tell.
  line.tftpHostAfter = HostAfter::Unknown;
  fields.Named("tftp_host_after", line.tftpHostAfter, &HostAfterFromName);
  fields.TextOrNull("revision_before", line.revisionBefore);
  fields.TextOrNull("revision_after", line.revisionAfter);
  fields.Phases("phases", line.vecPhases);
  fields.Whole("images_received", line.nImagesReceived);
  fields.TextOrNull("revision_last_seen", line.revisionLastSeen);
}

// To be called only when "plan" is present, as at() throws on an absent key. A null plan leaves
// line.plan empty.
void ReadCheckFields(const Json& json, CFields& fields, ReportLine& line) {
  line.kind = LineKind::Check;
  if (!json.at("plan").is_null()) {
    // Named fills a plain enum, so the optional is set through a local. After an unknown name this
    // starting value lands in line.plan, but the cleared flag makes ReadReportLine return false.
    Plan plan = Plan::Unreachable;
    fields.Named("plan", plan, &PlanFromName);
    line.plan = plan;
  }
  fields.TextOrNull("revision", line.revision);
  fields.Host("tftp_host", line.tftpHost);
  fields.WholeOrNull("rtt_ms", line.rttMs);
}

}  // namespace

const char* PhaseName(ReportPhase phase) { return PHASE_NAMES[static_cast<std::size_t>(phase)]; }
std::optional<ReportPhase> PhaseFromName(std::string_view strName) { return FromName<ReportPhase>(PHASE_NAMES, strName); }
const char* TimedPhaseName(TimedPhase phase) { return TIMED_PHASE_NAMES[static_cast<std::size_t>(phase)]; }
std::optional<TimedPhase> TimedPhaseFromName(std::string_view strName) {
  return FromName<TimedPhase>(TIMED_PHASE_NAMES, strName);
}
const char* HostAfterName(HostAfter after) { return HOST_AFTER_NAMES[static_cast<std::size_t>(after)]; }
std::optional<HostAfter> HostAfterFromName(std::string_view strName) {
  return FromName<HostAfter>(HOST_AFTER_NAMES, strName);
}
const char* StopCauseName(StopCause cause) { return STOP_CAUSE_NAMES[static_cast<std::size_t>(cause)]; }

void SetTimes(ReportLine& line, WallTime tStarted, WallTime tEnded) {
  using namespace std::chrono;
  line.tStarted = tStarted;
  line.tEnded = tEnded;
  // The cast drops what lies below a millisecond: 1.2509 s apart counts as 1250 and gives 1.25. If
  // the wall clock was set back during the run the difference is negative and 0 is stored, while
  // both times stay as given.
  double dSeconds = static_cast<double>(duration_cast<milliseconds>(tEnded - tStarted).count()) / 1000.0;
  line.dSeconds = dSeconds < 0 ? 0.0 : dSeconds;
}

std::string WriteReportLine(const ReportLine& line) {
  Json json = Json::object();
  json["address"] = line.strAddress;
  json["result"] = ResultName(line.result);
  json["code"] = line.nCode;
  json["message"] = line.strMessage;
  json["started"] = IsoUtc(line.tStarted);
  json["ended"] = IsoUtc(line.tEnded);
  json["seconds"] = Milliseconds(line.dSeconds);
  if (line.kind == LineKind::Upgrade) {
    json["bytes"] = line.nBytes;
    json["resends"] = line.nResends;
    json["tftp_host_before"] = HostJson(line.tftpHostBefore);
    json["phase"] = PhaseName(line.phase);
    json["tftp_host_after"] = HostAfterName(line.tftpHostAfter);
    json["revision_before"] = OrNull(line.revisionBefore);
    json["revision_after"] = OrNull(line.revisionAfter);
    json["phases"] = PhasesJson(line.vecPhases);
    json["images_received"] = line.nImagesReceived;
    json["revision_last_seen"] = OrNull(line.revisionLastSeen);
  } else {
    // Written even when null, because the key's presence is what marks the line as a check for
    // ReadReportLine.
    json["plan"] = line.plan ? Json(PlanName(*line.plan)) : Json(nullptr);
    json["revision"] = OrNull(line.revision);
    json["tftp_host"] = HostJson(line.tftpHost);
    json["rtt_ms"] = line.rttMs ? Json(*line.rttMs) : Json(nullptr);
  }
  json["tries"] = line.nTries;
  json["site"] = OrNull(line.site);
  json["wave"] = line.wave ? Json(*line.wave) : Json(nullptr);
  json["stop"] = line.stop ? Json(StopCauseName(*line.stop)) : Json(nullptr);
  // The form just written, not line.nFormat: a line read in form 1 and written again is in form 4.
  json["format"] = REPORT_FORMAT;
  return Dump(json);
}

std::string TftpHostJson(const std::optional<TftpHostSetting>& setting) { return Dump(HostJson(setting)); }

std::optional<TftpHostSetting> ReadTftpHostJson(std::string_view strJson) {
  Json json = Json::object();
  // Host looks its value up by key, so the parsed text is wrapped in an object. Text that does not
  // parse gives a discarded value instead of an exception; that is neither null nor an object, so
  // Host clears the flag. Null and unreadable text both return nullopt.
  json["host"] = Json::parse(strJson, nullptr, false);
  std::optional<TftpHostSetting> setting;
  CFields fields(json);
  fields.Host("host", setting);
  return fields.Ok() ? setting : std::nullopt;
}

bool ReadReportLine(std::string_view strLine, ReportLine& line, ReadFault& fault) {
  Json json = Json::parse(strLine, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    fault = ReadFault::NotJson;
    return false;
  }
  // Clears what a reused line held from an earlier read. Text that is no JSON object returns
  // before this and leaves line as it was; later faults leave it partly filled.
  line = ReportLine{};
  CFields fields(json);
  fields.Text("address", line.strAddress);
  // Asking the flag here reports an address of the wrong type as NoAddress rather than BadField. A
  // missing address is still an empty string, which inet_pton refuses.
  if (!fields.Ok() || !IsIpv4(line.strAddress)) {
    fault = ReadFault::NoAddress;
    return false;
  }
  auto itResult = json.find("result");
  std::optional<Result> result =
      itResult != json.end() && itResult->is_string() ? ResultFromName(itResult->get<std::string>()) : std::nullopt;
  if (!result) {
    fault = ReadFault::NoResult;
    return false;
  }
  line.result = *result;
  fields.Whole("code", line.nCode);
  fields.Text("message", line.strMessage);
  fields.Time("started", line.tStarted);
  fields.Time("ended", line.tEnded);
  fields.Real("seconds", line.dSeconds);
  fields.Whole("tries", line.nTries);
  fields.TextOrNull("site", line.site);
  fields.WholeOrNull("wave", line.wave);
  fields.Stop("stop", line.stop);
  // A fresh ReportLine carries REPORT_FORMAT, but a line without the "format" key is of form 1.
  line.nFormat = 1;
  fields.Whole("format", line.nFormat);
  if (json.contains("plan")) ReadCheckFields(json, fields, line);
  else ReadUpgradeFields(fields, line);
  if (!fields.Ok()) {
    fault = ReadFault::BadField;
    return false;
  }
  return true;
}

std::string IsoUtc(WallTime tWhen) {
  using namespace std::chrono;
  auto nMs = duration_cast<milliseconds>(tWhen.time_since_epoch()).count();
  auto nSeconds = nMs / 1000;
  auto nMsPart = nMs % 1000;
  // Division truncates toward zero, so a time before 1970 needs a borrow: -250 ms gives 0 s and
  // -250 ms, corrected to -1 s and 750 ms, that is 1969-12-31T23:59:59.750Z.
  if (nMsPart < 0) {
    nMsPart += 1000;
    --nSeconds;
  }
  std::time_t nTime = static_cast<std::time_t>(nSeconds);
  std::tm utc{};
  ::gmtime_r(&nTime, &utc);
  char szText[96];
  std::snprintf(szText, sizeof szText, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(nMsPart));
  return szText;
}

std::optional<WallTime> ParseIsoUtc(std::string_view strText) {
  // YYYY-MM-DDTHH:MM:SS, a fraction of a second optional, then Z.
  const std::string str(strText);
  int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0, nUsed = 0;
  // %2d also takes a single digit, so the count from %n must be exactly 19: "2026-1-15T13:45:01"
  // fills all six fields but uses 18 characters and is refused. %n does not add to the returned
  // count.
  if (std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond,
                  &nUsed) != 6 ||
      nUsed != 19)
    return std::nullopt;
  std::size_t i = 19;
  long long nMs = 0;
  if (i < str.size() && str[i] == '.') {
    // The first digit weighs 100 ms, the next 10, then 1: ".25" gives 200 + 50 = 250. From the
    // fourth digit on the scale is 0, so finer digits are accepted and dropped.
    long long nScale = 100;
    std::size_t nDigits = 0;
    for (++i; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i, ++nDigits) {
      nMs += (str[i] - '0') * nScale;
      nScale /= 10;
    }
    if (nDigits == 0) return std::nullopt;
  }
  if (i + 1 != str.size() || str[i] != 'Z') return std::nullopt;
  // Second 60 is let through for a leap second; timegm carries it into the next minute.
  if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour > 23 || nMinute > 59 || nSecond > 60) return std::nullopt;
  std::tm utc{};
  utc.tm_year = nYear - 1900;
  utc.tm_mon = nMonth - 1;
  utc.tm_mday = nDay;
  utc.tm_hour = nHour;
  utc.tm_min = nMinute;
  utc.tm_sec = nSecond;
  // timegm reads the fields as UTC, where mktime would apply the local time zone.
  const std::time_t nTime = ::timegm(&utc);
  return std::chrono::system_clock::from_time_t(nTime) + std::chrono::milliseconds(nMs);
}

bool ForEachReportLine(std::string_view strText,
                       const std::function<bool(std::string_view strLine, int nLine)>& onLine) {
  // Blank lines are skipped but still counted, so nLine matches the line in the file: "a\n\nb"
  // hands over a as 1 and b as 3. A last line without a line end is handed over too. The views
  // point into the caller's text, which must outlive their use.
  for (int nLine = 1; !strText.empty(); ++nLine) {
    const std::size_t nEnd = strText.find('\n');
    std::string_view strLine = strText.substr(0, nEnd);
    strText.remove_prefix(nEnd == std::string_view::npos ? strText.size() : nEnd + 1);
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' ' || strLine.back() == '\t'))
      strLine.remove_suffix(1);
    if (strLine.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (!onLine(strLine, nLine)) return false;
  }
  return true;
}

}  // namespace fleet
