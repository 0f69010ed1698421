// The list of blocks received during a read: each DATA payload is stored in
// a block of its own, appended in order, written to a local file at the end
// of a successful read and released when the transfer finishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "device/image_block.h"

class ReceivedBlockList {
 public:
  ReceivedBlockList() = default;
  ~ReceivedBlockList();
  ReceivedBlockList(const ReceivedBlockList&) = delete;
  ReceivedBlockList& operator=(const ReceivedBlockList&) = delete;

  // Stores one DATA payload (count 0 to 512 bytes) behind the last block.
  // Returns 0, or ERR_TFTP_NO_MEMORY when no block can be allocated (the
  // list is then unchanged). On success *storedLength gets the payload
  // length and *lastBlock whether it was the last block (under 512 bytes).
  int AppendReceivedBlock(const std::uint8_t* payload, int count, int* storedLength, bool* lastBlock);
  // Releases every block; the list is empty afterwards.
  void FreeReceivedBlocks();
  // Writes the blocks' bytes, exactly as received, to path, replacing any
  // file there. Returns 0, ERR_FILE_OPEN (old file cannot be deleted or the
  // file cannot be created), ERR_FILE_WRITE (a block cannot be written; the
  // file is abandoned) or ERR_FILE_SAVE (the file cannot be closed). The list
  // itself is kept.
  int SaveReceivedBlocks(const std::string& path) const;

  const TftpBlock* Head() const { return m_pHead; }
  std::size_t Count() const { return m_nCount; }

  // Makes allocation fail once the list holds limit blocks, as it would when
  // memory runs out (tests). Unlimited by default.
  void SetBlockLimit(std::size_t limit) { m_nBlockLimit = limit; }

 private:
  TftpBlock* m_pHead = nullptr;
  TftpBlock* m_pTail = nullptr;
  std::size_t m_nCount = 0;
  std::size_t m_nBlockLimit = std::numeric_limits<std::size_t>::max();
};
