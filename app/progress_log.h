// Where the main dialog reports what its status line and percentage show.
// The program writes the changes to its standard error, so that a terminal,
// a log or a script can follow an upgrade; tests may listen too.
#pragma once

#include <functional>
#include <string>

// statusSjis: the status line's text (Shift_JIS); percent: the percentage.
using ProgressListener = std::function<void(const std::string& statusSjis, int percent)>;

void SetProgressListener(ProgressListener listener);
void ReportProgress(const std::string& statusSjis, int percent);
