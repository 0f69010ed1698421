/*
 * Fills the About box from two sources: the version string resource, which reaches its field
 * through the data exchange, and the device profile, from which FirmwareText builds the firmware
 * line.
 */
#include "app/about_dialog.h"

#include <string>

#include "texts/localized_text.h"
#include "app/resources/app_resources.h"
#include "platform/resources.h"
#include "device/zbn30e_profile.h"

namespace {

// ﾊﾞｲﾄ
constexpr LocalizedText BYTES_WORD{"\xca\xde\xb2\xc4", "bytes"};
// Hex digits of the digest shown: enough to compare with a published one.
constexpr std::size_t SHORT_DIGEST_DIGITS = 8;

// A comma goes before a digit when the number of digits left, that one included, is a multiple of
// three: for 983040 at i = 3 three are left, giving "983,040".
std::string WithThousands(int n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VERSION, m_strVersion);
}

std::string CAboutDlg::FirmwareText() {
  const DeviceProfile& profile = Zbn30eProfile();
  std::string digest(profile.pszImageSha256);
  return WithThousands(profile.nImageSize) + " " + BYTES_WORD.Shown() + " SHA-256 " + digest.substr(0, SHORT_DIGEST_DIGITS);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::LoadString(IDS_VERSION, m_strVersion);
  // Copies m_strVersion into its field, so the string has to be loaded before this call.
  UpdateData(FALSE);
  SetDlgItemText(IDC_ABOUT_FIRMWARE, FirmwareText());
  return TRUE;
}
