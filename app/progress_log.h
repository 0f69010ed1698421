// Where the main dialog reports what its status line and percentage show.
// Tests may listen. The program writes the changes to its standard error
// only when asked to (ZB_FIRMCAST_PROGRESS=1 in its environment), so that a
// script or a log can follow an upgrade without flooding a terminal.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// statusSjis: the status line's text (Shift_JIS); percent: the percentage.
using ProgressListener = std::function<void(const std::string& statusSjis, int percent)>;

void SetProgressListener(ProgressListener listener);
void ReportProgress(const std::string& statusSjis, int percent);

// The environment variable that turns the report on standard error on, and
// the value that does.
inline constexpr const char* PROGRESS_REPORT_VARIABLE = "ZB_FIRMCAST_PROGRESS";
// True when the environment asks for the report ("1" exactly).
bool ProgressReportRequested();
// Listens and writes "status: <text>" (UTF-8) and "percent: <n>" lines to
// `out`, each when its value changes.
void ReportProgressTo(std::FILE* out);
