// The texts that refer to one another agree in both languages.
#include <gtest/gtest.h>

#include <string>

#include "app/resources/app_resources.h"
#include "app/router_check_dialog.h"

namespace {

// Reads the main dialog's address label from its template and searches the router check hint for
// it in square brackets, in both languages, so a label reworded without the hint fails.
std::string TemplateText(const platform::DialogTemplate& tmpl, int id) {
  for (const auto& control : tmpl.controls)
    if (control.id == id) return control.text;
  return {};
}

TEST(AppTexts, TheRouterCheckHintNamesTheAddressLabelOfTheMainDialog) {
  for (UiLanguage language : {UiLanguage::JAPANESE, UiLanguage::ENGLISH}) {
    std::string label = TemplateText(app_resources::UpgradeDialogTemplate(language), IDC_ADDRESS_LABEL);
    // An empty label would reduce the search to a bare "[]".
    ASSERT_FALSE(label.empty());
    EXPECT_NE(std::string(CRouterCheckDlg::HINT_TEXT.In(language)).find("[" + label + "]"), std::string::npos)
        << static_cast<int>(language);
  }
}

}  // namespace
