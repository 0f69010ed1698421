#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/progress_display.h"
#include "console/command_table.h"

namespace cli {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string IsoUtc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string TftpHostModeName(int nMode) {
  switch (nMode) {
    case TFTP_HOST_ADDRESS: return "address";
    case TFTP_HOST_ANY: return "any";
    default: return "none";
  }
}

std::string ReportJson(const RunReport& r) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
  std::string json = "{\"address\":" + JsonString(r.address) + ",\"result\":" + JsonString(r.result) +
                     ",\"code\":" + std::to_string(r.code) + ",\"message\":" + JsonString(r.message) +
                     ",\"started\":" + JsonString(IsoUtc(r.started)) + ",\"ended\":" + JsonString(IsoUtc(r.ended)) +
                     ",\"seconds\":" + seconds + ",\"bytes\":" + std::to_string(r.bytes) +
                     ",\"resends\":" + std::to_string(r.resends) + ",\"tftp_host_before\":";
  if (r.tftpHostBefore) {
    json += "{\"mode\":" + JsonString(r.tftpHostBefore->mode) + ",\"address\":" +
            JsonString(r.tftpHostBefore->address) + "}";
  } else {
    json += "null";
  }
  return json + "}";
}

ReportFile::~ReportFile() {
  if (m_own && m_fd >= 0) ::close(m_fd);
}

std::string ReportFile::Open(const std::string& path) {
  if (path == "-") {
    m_fd = STDOUT_FILENO;
    return "";
  }
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
  if (m_fd < 0) return "レポートファイル '" + path + "' に書けません: " + ::strerror(errno);
  m_own = true;
  return "";
}

bool ReportFile::Append(const std::string& line) { return m_fd >= 0 && WriteAll(m_fd, line + "\n"); }

}  // namespace cli
