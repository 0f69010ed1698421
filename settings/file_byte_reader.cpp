#include "settings/file_byte_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace settings {

namespace {
constexpr std::size_t READ_BUFFER_SIZE = 4096;
}

FileByteReader::~FileByteReader() { Close(); }

bool FileByteReader::Open(const std::string& path) {
  Close();
  // O_NONBLOCK so that a FIFO in the file's place cannot block the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Regular files ignore O_NONBLOCK, but clear it all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  m_nSize = static_cast<std::uint64_t>(st.st_size);
  m_nConsumed = 0;
  m_buffer.assign(READ_BUFFER_SIZE, 0);
  m_nBufferPos = m_nBufferEnd = 0;
  m_bError = false;
  return true;
}

void FileByteReader::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_nSize = m_nConsumed = 0;
  m_nBufferPos = m_nBufferEnd = 0;
}

bool FileByteReader::Fill() {
  for (;;) {
    const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
    if (got > 0) {
      m_nBufferPos = 0;
      m_nBufferEnd = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) m_bError = true;
    return false;  // the file ended early (it shrank) or could not be read
  }
}

bool FileByteReader::Read(void* dst, std::size_t size) {
  if (m_fd < 0 || size > Remaining()) return false;
  auto* out = static_cast<std::uint8_t*>(dst);
  while (size > 0) {
    if (m_nBufferPos == m_nBufferEnd && !Fill()) return false;
    const std::size_t take = std::min(size, m_nBufferEnd - m_nBufferPos);
    std::memcpy(out, m_buffer.data() + m_nBufferPos, take);
    m_nBufferPos += take;
    m_nConsumed += take;
    out += take;
    size -= take;
  }
  return true;
}

}  // namespace settings
