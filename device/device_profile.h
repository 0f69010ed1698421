// Everything the program knows about one router model: the model name its
// console greeting holds, the texts its console shows, the command-set
// version it speaks, and the firmware the program carries for it (the
// revision string and the built-in image). One file per model gives its
// profile (zbn30e_profile.cpp); the console session, the TFTP engine and the
// front ends read it instead of holding such facts of their own.
#pragma once

#include <span>

#include "device/image_block.h"

struct DeviceProfile {
  // --- the model and its firmware ----------------------------------------------
  // The model name the router's greeting must hold.
  const char* pszModelName;
  // The firmware revision of the built-in image (the window titles and the
  // About box show it).
  const char* pszFirmwareRevision;
  // The console command-set version the program speaks with this model; the
  // command table refuses commands newer than it.
  const char* pszCommandSetVersion;

  // --- the console's texts (NUL-terminated bytes) -----------------------------
  // The console prompt assumed until the login shows the router's own.
  const char* pszInitialPrompt;
  // The mark that ends the user prompt, and the one that replaces it once
  // the session is administrator.
  char cUserPromptMark;
  char cAdminPromptMark;
  // The password prompt, the same in every console language.
  const char* pszPasswordPrompt;
  // The console's error text and pager prompt in English and in Shift_JIS
  // (the EUC-JP console's are converted from the Shift_JIS ones).
  const char* pszEnglishErrorText;
  const char* pszSjisErrorText;
  const char* pszEnglishMoreText;
  const char* pszSjisMoreText;
  // The label of the TFTP host line in the reply to "show tftp", in English
  // and in Shift_JIS.
  const char* pszEnglishHostLabel;
  const char* pszSjisHostLabel;

  // --- the built-in image --------------------------------------------------------
  // TFTP block n (1 to the count) is entry n - 1; the last block is shorter
  // than TFTP_BLOCK_SIZE (empty when the size is a multiple of it).
  std::span<const TftpBlock* const> imageBlocks;
  // The image's size in bytes, and its SHA-256 as 64 lower-case hex digits
  // (computed when the program was built).
  int nImageSize;
  const char* pszImageSha256;
};

// The profile's block for TFTP block number n (1 to the number of blocks);
// null outside.
const TftpBlock* GetImageBlock(const DeviceProfile& profile, int n);
