// Where the routers' report lines go: a file, a database, nowhere.
#pragma once

#include <string>

#include "fleet/report_line.h"

namespace fleet {

class IReportSink {
 public:
  virtual ~IReportSink() = default;
  // "" or why the line could not be kept whole.
  virtual std::string Write(const ReportLine& line) = 0;
};

}  // namespace fleet
