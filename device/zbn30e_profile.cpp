/*
 * Fills in one constant DeviceProfile for this model and hands out a reference to it.
 */
#include "device/zbn30e_profile.h"

#include "device/zbn30e_image.h"

namespace {

// The Shift_JIS texts are hex escapes, so their bytes do not depend on the source encoding. A hex
// digit right after an escape would be read as part of it.
constexpr DeviceProfile kZbn30e = {
    .pszModelName = "ZBN30e",
    .pszFirmwareRevision = ZBN30E_FIRMWARE_REVISION,
    .pszCommandSetVersion = "1.00R01",
    .pszInitialPrompt = "> ",
    .cUserPromptMark = '>',
    .cAdminPromptMark = '#',
    .pszPasswordPrompt = "Password:",
    .pszEnglishErrorText = "Error:",
    // "エラー:" (error:)
    .pszSjisErrorText = "\x83\x47\x83\x89\x81\x5B:",
    .pszEnglishMoreText = "---more---",
    // "---つづく---" (continued)
    .pszSjisMoreText = "---\x82\xC2\x82\xC3\x82\xAD---",
    .pszEnglishHostLabel = "Permitted host: ",
    // "アクセス許可: " (access permitted:)
    .pszSjisHostLabel = "\x83\x41\x83\x4E\x83\x5A\x83\x58\x8B\x96\x89\xC2: ",
    .imageBlocks = ImageBlockTable,
    .nImageSize = IMAGE_SIZE,
    .pszImageSha256 = FIRMWARE_IMAGE_SHA256,
};

}  // namespace

const DeviceProfile& Zbn30eProfile() { return kZbn30e; }
