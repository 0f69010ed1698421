/*
 * Collects the payloads of a transfer in a linked list that owns its blocks, then writes them to a
 * file in order of arrival. Appending works at the tail, so it takes the same time however long
 * the list is. Saving leaves the list as it was.
 */
#include "tftp/received_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "tftp/tftp_errors.h"

ReceivedBlockList::~ReceivedBlockList() { FreeReceivedBlocks(); }

int ReceivedBlockList::AppendReceivedBlock(const std::uint8_t* payload, int count, int* storedLength,
                                           bool* lastBlock) {
  if (count < 0) count = 0;
  if (count > TFTP_BLOCK_SIZE) count = TFTP_BLOCK_SIZE;
  // Both refusals come before the list is touched, so a failed append leaves the blocks stored so
  // far intact.
  if (m_nCount >= m_nBlockLimit) return ERR_TFTP_NO_MEMORY;
  TftpBlock* block = new (std::nothrow) TftpBlock;
  if (block == nullptr) return ERR_TFTP_NO_MEMORY;
  block->length = static_cast<std::int16_t>(count);
  if (count > 0) std::memcpy(block->data, payload, static_cast<std::size_t>(count));
  block->next = nullptr;
  if (m_pHead == nullptr) {
    m_pHead = block;
  } else {
    m_pTail->next = block;
  }
  m_pTail = block;
  ++m_nCount;
  if (storedLength != nullptr) *storedLength = count;
  // A block under full size ends a TFTP transfer: 511 or 0 bytes set the flag, 512 do not.
  if (lastBlock != nullptr) *lastBlock = count < TFTP_BLOCK_SIZE;
  return 0;
}

void ReceivedBlockList::FreeReceivedBlocks() {
  TftpBlock* block = m_pHead;
  while (block != nullptr) {
    TftpBlock* next = block->next;
    delete block;
    block = next;
  }
  // Clearing the pointers and count lets the list be filled again, and makes a second call
  // harmless.
  m_pHead = nullptr;
  m_pTail = nullptr;
  m_nCount = 0;
}

namespace {
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the data, so the loop goes on with the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

int ReceivedBlockList::SaveReceivedBlocks(const std::string& path) const {
  if (path.empty()) return ERR_FILE_OPEN;
  // Removing the old name first makes open create a new file; a name that did not exist is no
  // error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ERR_FILE_OPEN;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ERR_FILE_OPEN;
  for (const TftpBlock* block = m_pHead; block != nullptr; block = block->next) {
    if (!WriteAll(fd, block->data, static_cast<std::size_t>(block->length))) {
      ::close(fd);
      return ERR_FILE_WRITE;
    }
  }
  // close can still report a failed write, so its result decides whether the save succeeded.
  if (::close(fd) != 0) return ERR_FILE_SAVE;
  return 0;
}
