// The settings file decoder over arbitrary bytes, from memory and through the
// file reader the settings record uses (the input is written to a file of
// this process's own first). The result is either 11 strings, or "damaged"
// with the strings before the damage read and every later one untouched;
// nothing decoded is larger than the data it came from (so a damaged length
// never allocates more than the file holds), the file reader agrees with the
// memory reader at every buffer boundary, and 11 decoded strings encode and
// decode back to themselves.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "scratch_file.h"
#include "settings/file_byte_reader.h"
#include "settings/settings_file.h"

namespace {

using settings::DecodeStatus;
using settings::HistoryBlock;

HistoryBlock Untouched() {
  HistoryBlock block;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = "untouched " + std::to_string(i);
  return block;
}

// A scratch file of this process, removed when it ends.

void WriteScratch(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(fuzz::ScratchFilePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int FuzzSettingsFile(const std::uint8_t* data, std::size_t size) {
  HistoryBlock history = Untouched();
  const settings::DecodeResult result = settings::DecodeHistory({data, size}, history);

  FUZZ_CHECK(result.stringsRead <= settings::HISTORY_STRING_COUNT);
  FUZZ_CHECK((result.status == DecodeStatus::OK) == (result.stringsRead == settings::HISTORY_STRING_COUNT));
  FUZZ_CHECK(result.status != DecodeStatus::READ_ERROR);
  std::size_t total = 0;
  for (std::size_t i = 0; i < result.stringsRead; ++i) total += history[i].size();
  FUZZ_CHECK(total <= size);
  const HistoryBlock untouched = Untouched();
  for (std::size_t i = result.stringsRead; i < history.size(); ++i) FUZZ_CHECK(history[i] == untouched[i]);

  // The same bytes read from a file.
  WriteScratch(data, size);
  settings::FileByteReader reader;
  FUZZ_CHECK(reader.Open(fuzz::ScratchFilePath()));
  HistoryBlock fromFile = Untouched();
  settings::CSettingsArchive ar(reader);
  for (std::string& text : fromFile) ar >> text;
  FUZZ_CHECK(ar.Status() == result.status);
  FUZZ_CHECK(ar.StringsRead() == result.stringsRead);
  FUZZ_CHECK(fromFile == history);
  reader.Close();

  if (result.status == DecodeStatus::OK) {
    const std::vector<std::uint8_t> encoded = settings::EncodeHistory(history);
    HistoryBlock again = Untouched();
    const settings::DecodeResult second = settings::DecodeHistory(encoded, again);
    FUZZ_CHECK(second.status == DecodeStatus::OK && again == history);
    FUZZ_CHECK(encoded.size() <= total + 11 * 7);  // at most 7 length bytes a string
  }
  return 0;
}
