#include "cli/report_words.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "cli/cli_language.h"
#include "cli/fleet_texts.h"
#include "device/zbn30e_profile.h"
#include "fleet/start_window.h"
#include "run/revision_gate.h"

namespace cli {

namespace {

std::string Clock(fleet::WallTime tWhen) { return fleet::LocalTimeText(tWhen, "%H:%M:%S"); }

// "+0900": the local time's offset from UTC.
std::string ZoneOffset(fleet::WallTime tWhen) { return fleet::LocalTimeText(tWhen, "%z"); }

// A word for each value of an enumeration, in both languages.
template <typename Enum>
struct Word {
  Enum value;
  const char* pszJapanese;
  const char* pszEnglish;
};

template <typename Enum, std::size_t N>
std::function<std::string(Enum)> WordsOf(const Word<Enum> (&table)[N]) {
  return [&table](Enum value) {
    for (const Word<Enum>& word : table)
      if (word.value == value) return std::string(Tr(word.pszJapanese, word.pszEnglish));
    return std::string();
  };
}

using fleet::Plan;
using fleet::Result;
using fleet::ResultClass;
using fleet::StopCause;
using fleet::TimedPhase;
using fleet::Trust;

constexpr Word<Result> RESULT_MEANINGS[] = {
    {Result::Ok, "更新しました (確認では: 応答がありました)", "upgraded (for a check: it answered)"},
    {Result::Skipped, "既に内蔵の版で動いています", "runs the built-in revision already"},
    {Result::Verified, "更新し、新しい版を確かめました", "upgraded, and the new revision proven"},
    {Result::Failed, "失敗しました", "the run failed"},
    {Result::Refused, "方針により触れませんでした (新しい版、別の機種)", "left alone by policy (a newer revision, another model)"},
    {Result::NotVerified, "更新の後も古い版のままです", "upgraded, but back with the old revision"},
    {Result::VerifyTimeout, "更新の後、時間内に応答がありません", "upgraded, but not back in time"},
    {Result::VerifyUnknown, "更新の後、版を示しません", "upgraded, but it shows no revision"},
    {Result::Interrupted, "中断しました (または開始しませんでした)", "interrupted (or never started)"},
    {Result::Timeout, "時間の上限で止めました", "stopped at its time limit"},
};

constexpr Word<Plan> PLAN_MEANINGS[] = {
    {Plan::Upgrade, "更新します", "would be upgraded"},
    {Plan::Skip, "既に内蔵の版です", "runs the built-in revision already"},
    {Plan::Refuse, "更新しません (新しい版、別の機種、パスワード)", "would be refused (newer, another model, password)"},
    {Plan::Unreachable, "応答がありません", "no console answered"},
};

constexpr Word<ResultClass> CLASS_NAMES[] = {
    {ResultClass::Done, "完了", "done"},
    {ResultClass::Refused, "拒否", "refused"},
    {ResultClass::Failed, "失敗", "failed"},
    {ResultClass::TimedOut, "時間切れ", "timed out"},
    {ResultClass::Interrupted, "中断", "interrupted"},
};

constexpr Word<TimedPhase> PHASE_NAMES[] = {
    {TimedPhase::Console, "コンソール", "console"},
    {TimedPhase::Transfer, "転送", "transfer"},
    {TimedPhase::Flashing, "フラッシュ書き込み", "flash write"},
    {TimedPhase::Verify, "新しい版の確認", "verify"},
    {TimedPhase::Cleanup, "後始末", "clean-up"},
};

constexpr Word<StopCause> STOP_NAMES[] = {
    {StopCause::Canary, "カナリアの失敗", "canary failed"},
    {StopCause::WaveGate, "ウェーブの関門", "wave gate"},
    {StopCause::FailureLimit, "失敗の上限", "failure limit"},
    {StopCause::Window, "開始の期限", "start window ended"},
    {StopCause::Interrupt, "中断", "interrupted"},
    {StopCause::ReportLost, "レポートの書き込み失敗", "report line lost"},
    {StopCause::Unknown, "停止", "stopped"},
};

constexpr Word<Trust> TRUST_NAMES[] = {
    {Trust::Yes, "はい", "yes"},
    {Trust::No, "いいえ", "no"},
    {Trust::Unknown, "不明", "unknown"},
};

}  // namespace

std::string LocalTimeWithZone(fleet::WallTime tWhen) { return fleet::LocalTimeText(tWhen, "%Y-%m-%d %H:%M:%S %z"); }

std::string DurationText(double dSeconds) {
  const long long nSeconds = std::llround(std::max(0.0, dSeconds));
  const long long nHours = nSeconds / 3600, nMinutes = nSeconds / 60 % 60, nRest = nSeconds % 60;
  std::string strText;
  if (nHours > 0) strText += std::to_string(nHours) + Tr(" 時間 ", " h ");
  if (nHours > 0 || nMinutes > 0) strText += std::to_string(nMinutes) + Tr(" 分 ", " min ");
  return strText + std::to_string(nRest) + Tr(" 秒", " s");
}

namespace {

// The headings of the page's sections and its counts.
void AddCountWords(fleet::HtmlWords& w) {
  w.strCounts = Tr("集計", "Counts");
  w.strTimeline = Tr("タイムライン", "Timeline");
  w.strFailures = Tr("失敗", "Failures");
  w.strRouters = Tr("すべてのルータ", "Every router");

  w.strByResult = Tr("最新の結果ごとのルータ", "Routers by their latest result");
  w.strByPlan = Tr("確認の計画ごとのルータ", "Routers by their check's plan");
  w.strBySite = Tr("サイトごとのルータ", "Routers by site");
  w.strByRevision = Tr("最後に見た版ごとのルータ", "Routers by the revision last seen");
  w.strCount = Tr("台数", "Routers");
  w.strMeaning = Tr("意味", "Meaning");
  w.resultMeaning = WordsOf(RESULT_MEANINGS);
  w.planMeaning = WordsOf(PLAN_MEANINGS);
  w.className = WordsOf(CLASS_NAMES);
  w.strNoSite = Tr("(サイトなし)", "(no site)");
  w.strNeverSeen = Tr("(不明)", "(never seen)");
  w.strBuiltIn = Tr("(内蔵)", "(built-in)");
}

// The timeline's words, and the stops it marks.
void AddTimelineWords(const fleet::RolloutSummary& summary, fleet::HtmlWords& w) {
  w.strTimelineTitle = Tr("ルータごとの段階の時間", "Each router's phases over time");
  w.stopName = WordsOf(STOP_NAMES);
  std::string strStops;
  for (const fleet::StopMark& stop : summary.vecStops)
    strStops += (strStops.empty() ? "" : ", ") + w.stopName(stop.cause) + " " + LocalTimeWithZone(stop.tAt) +
                Tr(" (未開始 {1} 台)", " ({1} not started)", stop.nRoutersLeftOut);
  w.strTimelineDesc =
      Tr("1 行に 1 台、全 {1} 台のルータの各実行の段階を、共通の時間軸に色分けして示します。停止: {2}。図の下の表に同じ時刻があります。",
         "One row per router, {1} in all, each run's phases as coloured segments on one time axis. Stops: {2}. The "
         "table below the chart holds the same times.",
         summary.nRouters, strStops.empty() ? Tr("なし", "none") : strStops.c_str());
  w.strTimelineCaption = Tr("1 行に 1 台のルータ。縦の破線はロールアウトが新しいルータを始めなくなった時点です。",
                            "One row per router. A dashed line marks where the rollout stopped starting routers.");
  w.phaseName = WordsOf(PHASE_NAMES);
  w.strWholeRun = Tr("実行 (段階の記録なし)", "a run (no phases recorded)");
  w.strCheck = Tr("ルータの確認 (check)", "a check");
  w.strLeftOut = Tr("未開始", "not started");
  w.strStop = Tr("停止", "stop");
  w.strStops = Tr("ロールアウトの停止", "The rollout's stops");
  w.strStopAt = Tr("時刻", "At");
  w.strLeftOutCount = Tr("未開始のルータ", "Routers not started");
  w.strNoStops = Tr("ロールアウトは途中で止まっていません。", "The rollout did not stop starting routers.");
  w.strTimelineTable = Tr("タイムラインを表で見る", "The timeline as a table");
  w.strRun = Tr("実行", "Run");
}

// The words of the failures' and the routers' tables.
void AddTableWords(fleet::HtmlWords& w) {
  w.strAddress = Tr("アドレス", "Address");
  w.strSite = Tr("サイト", "Site");
  w.strResult = Tr("結果", "Result");
  w.strPlan = Tr("計画", "Plan");
  w.strCode = Tr("コード", "Code");
  w.strPhase = Tr("段階", "Phase");
  w.strMessage = Tr("メッセージ", "Message");
  w.strNoFailures = Tr("失敗したルータはありません。", "No router failed.");
  w.strRevisionBefore = Tr("更新前の版", "Revision before");
  w.strRevisionAfter = Tr("更新後の版", "Revision after");
  w.strLastSeen = Tr("最後に見た版", "Revision last seen");
  w.strHostAfter = Tr("実行後の TFTP ホスト", "TFTP host after");
  w.strTrusts = Tr("この PC を信頼", "Trusts this PC");
  w.strImages = Tr("受け取ったイメージ", "Images received");
  w.strTries = Tr("試行", "Tries");
  w.strStarted = Tr("開始", "Started");
  w.strEnded = Tr("終了", "Ended");
  w.strSeconds = Tr("秒", "Seconds");
  w.trustName = WordsOf(TRUST_NAMES);
  w.strRoutersCaption = Tr("すべてのルータの最新の結果 (列の見出しで並べ替え)", "Every router's latest word (sort by a column's heading)");
  w.strFilter = Tr("絞り込み", "Filter");
  w.strFilterResults = Tr("表示する結果", "Results shown");
  w.strShownTemplate = Tr("%2 台中 %1 台を表示", "%1 of %2 routers shown");
  w.strNone = "-";
}

}  // namespace

fleet::HtmlWords ReportHtmlWords(const fleet::RolloutSummary& summary, const ReportReading& reading,
                                 fleet::WallTime tNow) {
  fleet::HtmlWords w;
  w.strLang = Tr("ja", "en");
  w.strTitle = Tr("ZB-Firmcast ロールアウトの報告", "ZB-Firmcast rollout report");
  w.vecLead.push_back(Tr("{1} 件のレポートの {2} 行から、{3} 台のルータ", "{3} routers, from {2} lines of {1} reports",
                         reading.vecFiles.size(), reading.nLines, summary.nRouters));
  if (summary.tStart && summary.tEnd) {
    const double dSeconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(*summary.tEnd - *summary.tStart).count()) /
        1000.0;
    w.vecLead.push_back(Tr("{1} から {2} まで ({3})", "From {1} to {2} ({3})", LocalTimeWithZone(*summary.tStart),
                           LocalTimeWithZone(*summary.tEnd), DurationText(dSeconds)));
  }
  w.vecLead.push_back(Tr("内蔵の版 {1}: 最後に見たときその版だったルータ {2} 台、ほかの版 {3} 台、版が分からない {4} 台",
                         "The built-in revision {1}: {2} routers were last seen with it, {3} with another revision, {4} "
                         "with none",
                         reading.strBuiltInRevision, summary.nOnBuiltIn, summary.nNotOnBuiltIn, summary.nRevisionUnknown));
  w.vecLead.push_back(Tr("時刻はこの PC の時刻帯 (UTC{1}) です", "Times are this PC's local time (UTC{1})", ZoneOffset(tNow)));
  if (reading.nUnreadable > 0)
    w.vecLead.push_back(Tr("読めない行が {1} 行あり、含めていません (標準エラー出力に示しました)",
                           "{1} lines could not be read and are left out (each named on standard error)",
                           reading.nUnreadable));
  w.strContents = Tr("目次", "Contents");
  std::string strFiles;
  for (const std::string& strFile : reading.vecFiles) strFiles += (strFiles.empty() ? "" : ", ") + strFile;
  w.strFooter = Tr("zb-firmcast-cli report が {1} に作成: {2}", "Made by zb-firmcast-cli report at {1} from {2}",
                   LocalTimeWithZone(tNow), strFiles);
  AddCountWords(w);
  AddTimelineWords(summary, w);
  AddTableWords(w);
  w.formatTime = [](fleet::WallTime tWhen) { return fleet::LocalTimeText(tWhen); };
  w.formatClock = Clock;
  return w;
}

fleet::HtmlWords CRolloutPageWords::PageWords(const fleet::RolloutSummary& summary, const fleet::CReportHistory& history,
                                              fleet::WallTime tNow, const std::optional<fleet::LiveProgress>& progress) const {
  const ReportReading reading{m_vecFiles, history.LineCount() + history.Unreadable().size(), history.Unreadable().size(),
                              BuiltInRevision(Zbn30eProfile())};
  fleet::HtmlWords words = ReportHtmlWords(summary, reading, tNow);
  if (progress) words.vecLead.insert(words.vecLead.begin(), LiveProgressText(*progress));
  return words;
}

}  // namespace cli
