// A report read whole, as report reads each of the reports it is given: a
// regular file (a FIFO or a device is refused, so that nothing waits for a
// writer), opened without blocking, at most MAX_RESUME_MIB.
#pragma once

#include <string>

namespace fleet {

enum class ReportTextFault { None, CannotOpen, NotRegular, CannotRead, TooLarge };

// The file's text in strText; with CannotOpen and CannotRead, the errno.
ReportTextFault ReadReportText(const std::string& strPath, std::string& strText, int& nErrno);

}  // namespace fleet
