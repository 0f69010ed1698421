// Reads a regular file as a ByteReader, through a 4,096-byte buffer, without
// ever reading the whole file in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace settings {

class FileByteReader : public ByteReader {
 public:
  FileByteReader() = default;
  ~FileByteReader() override;
  FileByteReader(const FileByteReader&) = delete;
  FileByteReader& operator=(const FileByteReader&) = delete;

  // Opens an existing regular file for reading. False (and nothing open) when
  // it is missing, unreadable, or not a regular file (a directory, a FIFO).
  bool Open(const std::string& path);
  void Close();

  std::uint64_t Remaining() const override { return m_nSize - m_nConsumed; }
  bool Read(void* dst, std::size_t size) override;
  bool HasError() const override { return m_bError; }

 private:
  bool Fill();

  int m_fd = -1;
  std::uint64_t m_nSize = 0;      // the file's size when it was opened
  std::uint64_t m_nConsumed = 0;  // bytes handed out by Read
  std::vector<std::uint8_t> m_buffer;
  std::size_t m_nBufferPos = 0;
  std::size_t m_nBufferEnd = 0;
  bool m_bError = false;
};

}  // namespace settings
