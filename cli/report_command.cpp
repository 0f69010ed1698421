#include "cli/report_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_language.h"
#include "cli/exit_status.h"
#include "cli/fd_output.h"
#include "cli/fleet_texts.h"
#include "cli/report_words.h"
#include "cli/resume_report.h"
#include "cli/shown_word.h"
#include "device/zbn30e_profile.h"
#include "fleet/html_report.h"
#include "fleet/inventory.h"
#include "fleet/junit_report.h"
#include "fleet/prometheus_metrics.h"
#include "fleet/report_history.h"
#include "run/revision_gate.h"
#include "settings/file_replace.h"

namespace cli {

namespace {

enum class OutputKind { Html, Inventory, Junit, Metrics };

struct Output {
  OutputKind kind;
  const char* pszOption;
  std::string strPath;
};

// What the outputs are written from.
struct ReportFacts {
  std::vector<fleet::RouterHistory> vecRouters;
  fleet::RolloutSummary summary;
  ReportReading reading;
};

void Say(const std::string& strText) { WriteAll(STDERR_FILENO, "zb-firmcast-cli: " + strText + "\n"); }

int Usage(const std::string& strText) {
  Say(strText);
  WriteAll(STDERR_FILENO, Tr("使い方は zb-firmcast-cli --help を見てください\n", "See zb-firmcast-cli --help for the usage\n"));
  return EXIT_USAGE;
}

std::string CannotReadText(const std::string& strPath, const std::string& strWhy) {
  return Tr("レポート '", "cannot read the report '") + ShownWord(strPath) + Tr("' を読めません: ", "': ") + strWhy;
}

// A report, read whole: a regular file (a FIFO or a device is refused, so
// that nothing waits for a writer), at most MAX_RESUME_MIB.
bool ReadReport(const std::string& strPath, std::string& strText, struct stat& st, std::string& strError) {
  const int fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    strError = CannotReadText(strPath, std::strerror(errno));
    return false;
  }
  bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!bOk) strError = CannotReadText(strPath, Tr("通常のファイルではありません", "not a regular file"));
  char buf[65536];
  while (bOk) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = CannotReadText(strPath, std::strerror(errno));
      bOk = false;
    } else if (n == 0) {
      break;
    } else if (strText.size() + static_cast<std::size_t>(n) > (MAX_RESUME_MIB << 20)) {
      strError = CannotReadText(strPath, Tr("", "larger than ") + std::to_string(MAX_RESUME_MIB) +
                                             Tr(" MiB より大きくなっています", " MiB"));
      bOk = false;
    } else {
      strText.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bOk;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::vector<Output> OutputsAsked(const CliOptions& options) {
  std::vector<Output> vecOutputs;
  if (!options.strHtmlFile.empty()) vecOutputs.push_back({OutputKind::Html, "--html", options.strHtmlFile});
  if (!options.strInventoryFile.empty())
    vecOutputs.push_back({OutputKind::Inventory, "--inventory", options.strInventoryFile});
  if (!options.strJunitFile.empty()) vecOutputs.push_back({OutputKind::Junit, "--junit", options.strJunitFile});
  if (!options.strMetricsFile.empty()) vecOutputs.push_back({OutputKind::Metrics, "--metrics", options.strMetricsFile});
  return vecOutputs;
}

std::string ContentOf(const Output& output, const ReportFacts& facts) {
  switch (output.kind) {
    case OutputKind::Html:
      return fleet::HtmlReport(facts.vecRouters, facts.summary,
                               ReportHtmlWords(facts.summary, facts.reading, std::chrono::system_clock::now()));
    case OutputKind::Inventory:
      return InventoryFormatOf(output.strPath) == InventoryFormat::Csv ? fleet::InventoryCsv(facts.vecRouters)
                                                                        : fleet::InventoryJson(facts.vecRouters);
    case OutputKind::Junit: return fleet::JunitXml(facts.vecRouters);
    case OutputKind::Metrics: return fleet::PrometheusText(facts.summary, facts.reading.nUnreadable);
  }
  return "";
}

std::string ReplaceFailureText(settings::ReplaceFailure failure, int nErrno) {
  switch (failure) {
    case settings::ReplaceFailure::NOT_REGULAR: return Tr("通常のファイルではありません", "not a regular file");
    case settings::ReplaceFailure::NOT_WRITABLE: return Tr("書き込めません", "not writable");
    default: return std::strerror(nErrno);
  }
}

}  // namespace

int RunReportCommand(const CliOptions& options) {
  std::vector<Output> vecOutputs = OutputsAsked(options);
  // Outputs are files, each its own.
  std::vector<std::optional<struct stat>> vecOutputStats;
  for (std::size_t i = 0; i < vecOutputs.size(); ++i) {
    const Output& output = vecOutputs[i];
    if (output.strPath == "-")
      return Usage(std::string(output.pszOption) + Tr(" にはファイルを指定してください (- は使えません)", " takes a file (not -)"));
    struct stat st {};
    vecOutputStats.push_back(::stat(output.strPath.c_str(), &st) == 0 ? std::optional(st) : std::nullopt);
    for (std::size_t k = 0; k < i; ++k) {
      const bool bSame = vecOutputs[k].strPath == output.strPath ||
                         (vecOutputStats[k] && vecOutputStats[i] && SameFile(*vecOutputStats[k], *vecOutputStats[i]));
      if (bSame)
        return Usage(std::string(vecOutputs[k].pszOption) + Tr(" と ", " and ") + output.pszOption +
                     Tr(" が同じファイルです: ", " name the same file: ") + ShownWord(output.strPath));
    }
  }
  // The reports, read whole before anything is written; none is an output.
  fleet::HistoryRules rules;
  const std::string strBuiltIn = BuiltInRevision(Zbn30eProfile());
  rules.isBuiltIn = [strBuiltIn](std::string_view strRevision) {
    return JudgeRevision(std::string(strRevision), strBuiltIn) == RevisionVerdict::Current;
  };
  rules.stopCauseOf = [](const fleet::ReportLine& line) { return NotStartedCauseOf(line.strMessage); };
  fleet::CReportHistory history(rules);
  for (std::size_t nReport = 0; nReport < options.vecReportInputs.size(); ++nReport) {
    const std::string& strPath = options.vecReportInputs[nReport];
    std::string strText, strError;
    struct stat st {};
    if (!ReadReport(strPath, strText, st, strError)) return Usage(strError);
    for (std::size_t i = 0; i < vecOutputs.size(); ++i)
      if (vecOutputStats[i] && SameFile(*vecOutputStats[i], st))
        return Usage(ShownWord(strPath) + Tr(" は読むレポートなので ", " is a report to read: it cannot be the output of ") +
                     vecOutputs[i].pszOption + Tr(" には書けません", ""));
    history.AddReportText(strText, static_cast<int>(nReport));
  }
  for (const fleet::UnreadableLine& line : history.Unreadable())
    Say(ResumeLineUnreadableText(options.vecReportInputs[static_cast<std::size_t>(line.nReport)], line.nLine));

  ReportFacts facts;
  facts.vecRouters = history.Routers();
  facts.summary = history.Summarize(facts.vecRouters);
  facts.reading = ReportReading{options.vecReportInputs, history.LineCount() + history.Unreadable().size(),
                                history.Unreadable().size(), strBuiltIn};
  int status = history.Unreadable().empty() ? EXIT_OK : EXIT_FAILED;
  for (const Output& output : vecOutputs) {
    const std::string strContent = ContentOf(output, facts);
    errno = 0;
    const auto failure = settings::ReplaceFileAtomically(
        output.strPath, std::span(reinterpret_cast<const std::uint8_t*>(strContent.data()), strContent.size()));
    if (failure != settings::ReplaceFailure::NONE) {
      Say(Tr("", "cannot write ") + ShownWord(output.strPath) + Tr(" を書けません: ", ": ") +
          ReplaceFailureText(failure, errno));
      status = EXIT_FAILED;
    }
  }
  return status;
}

}  // namespace cli
