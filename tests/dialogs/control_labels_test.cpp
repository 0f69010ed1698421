// Which label names which control: the app's three dialogs in both
// languages, and the layout cases the rule has to tell apart.
#include "platform/control_labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/resources/app_resources.h"
#include "texts/ui_language.h"
#include "sample_dialog.h"

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::LabelOf;

// The id of the control that names control id, or 0.
int LabelIdOf(const DialogTemplate& tmpl, int id) {
  // LabelOf takes and returns positions in tmpl.controls, so the id is turned into an index first
  // and the answer back into an id. If an id occurred twice, the first control would count.
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    if (tmpl.controls[i].id != id) continue;
    std::optional<std::size_t> label = LabelOf(tmpl, i);
    return label ? tmpl.controls[*label].id : 0;
  }
  // Records a failure but lets the test go on. The -1 returned next differs from the 0 that stands
  // for "no label", so a mistyped id in a table cannot pass as a control without a label.
  ADD_FAILURE() << "no control " << id;
  return -1;
}

struct Pair {
  int control;
  int label;  // 0: none
};

class ControlLabelsOfTheApp : public testing::TestWithParam<UiLanguage> {};

TEST_P(ControlLabelsOfTheApp, EveryControlGetsTheLabelBesideIt) {
  const UiLanguage language = GetParam();
  // Each pair lists a control and the label it should get. Labels and frames are asked about too,
  // to show that they get no label themselves.
  struct Case {
    const DialogTemplate& tmpl;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
      {app_resources::UpgradeDialogTemplate(language),
       {{IDC_ADDRESS, IDC_ADDRESS_LABEL},
        {IDC_LOGIN_PASSWORD, IDC_PASSWORD_LABEL},
        {IDC_ADMIN_PASSWORD, IDC_ADMIN_LABEL},
        {IDC_STATUS, IDC_PROGRESS_GROUP},    // the frame: "%" is too far right, the admin label outside it
        {IDC_PERCENT, IDC_PERCENT_SIGN},     // the unit right after it
        {IDC_PROGRESS, IDC_PROGRESS_GROUP},  // "%" above it does not start where the bar starts
        {IDC_EXECUTE, 0},
        {IDC_SEPARATE_ADMIN, 0},
        {IDC_ADDRESS_LABEL, 0},
        {IDC_PROGRESS_GROUP, 0}}},
      {app_resources::AboutBoxTemplate(language), {{IDC_VERSION, IDC_ABOUT_TITLE}, {IDC_ABOUT_ICON, 0}, {IDOK, 0}}},
      {app_resources::RouterCheckTemplate(language),
       {{IDC_CHECK_HINT, IDC_CHECK_STATUS},  // the status line above it
        {IDC_CHECK_STATUS, 0},
        {IDOK, 0}}},
  };
  // The checks are EXPECT, so one wrong pair does not hide those after it, and the template name
  // and control id in the message point to the row that failed.
  for (const Case& c : cases)
    for (const Pair& p : c.pairs)
      EXPECT_EQ(LabelIdOf(c.tmpl, p.control), p.label) << c.tmpl.name << " control " << p.control;
}

// A parameterized test runs only for the values listed here, so a further UI language has to be
// added to this list to be covered.
INSTANTIATE_TEST_SUITE_P(BothLanguages, ControlLabelsOfTheApp,
                         testing::Values(UiLanguage::JAPANESE, UiLanguage::ENGLISH));

TEST(ControlLabels, LayoutCases) {
  using K = ControlKind;
  // The numbers are position then size, x, y, cx, cy. Members after these, such as the style, keep
  // their defaults.
  auto C = [](int id, K kind, const char* text, int x, int y, int cx, int cy) {
    return platform::ControlTemplate{id, kind, text, x, y, cx, cy};
  };
  struct Case {
    const char* what;
    std::vector<ControlTemplate> controls;  // the control asked about has id 1
    int label;
  };
  // In the first row the edit starts at x 60; "near" ends at 30 + 20 = 50 and "far" at 20, so the
  // smaller gap wins. For labels above, a start at 61 against 60 still counts as aligned and a gap
  // of 12 - 8 = 4 as close, while a gap of 30 - 8 = 22 does not. A unit may start 2 after the
  // edit's end at 30, but not 30 after it. The combo box covers y 8 to 108 with its list, yet a
  // label at y 40 is not beside its line.
  const Case cases[] = {
      {"nearest label on the left wins",
       {C(2, K::LABEL, "far", 0, 10, 20, 8), C(3, K::LABEL, "near", 30, 10, 20, 8), C(1, K::EDIT, "", 60, 8, 50, 12)},
       3},
      {"a label on another line is not beside it",
       {C(2, K::LABEL, "other line", 0, 30, 40, 8), C(1, K::EDIT, "", 60, 8, 50, 12)},
       0},
      {"an empty label does not name", {C(2, K::LABEL, "", 0, 10, 40, 8), C(1, K::EDIT, "", 60, 8, 50, 12)}, 0},
      {"left beats above",
       {C(2, K::LABEL, "above", 60, 0, 40, 8), C(3, K::LABEL, "left", 0, 10, 40, 8), C(1, K::EDIT, "", 60, 9, 50, 12)},
       3},
      {"above, aligned and close", {C(2, K::LABEL, "above", 61, 0, 40, 8), C(1, K::EDIT, "", 60, 12, 50, 12)}, 2},
      {"above but too far up", {C(2, K::LABEL, "above", 60, 0, 40, 8), C(1, K::EDIT, "", 60, 30, 50, 12)}, 0},
      {"above but not where the control starts",
       {C(2, K::LABEL, "above", 90, 0, 20, 8), C(1, K::EDIT, "", 60, 10, 50, 12)},
       0},
      {"a unit right after it", {C(1, K::EDIT, "", 10, 10, 20, 12), C(2, K::LABEL, "%", 32, 10, 8, 12)}, 2},
      {"a label far to the right is not its unit",
       {C(1, K::EDIT, "", 10, 10, 20, 12), C(2, K::LABEL, "far", 60, 10, 20, 12)},
       0},
      {"a combo box's line, not its dropped list, is its line",
       {C(2, K::LABEL, "below the box", 0, 40, 40, 8), C(1, K::COMBO_BOX, "", 60, 8, 50, 100)},
       0},
      {"a label outside the frame does not name a control inside it",
       {C(2, K::LABEL, "outside", 0, 30, 40, 8), C(3, K::GROUP_BOX, "&Frame", 50, 20, 100, 40),
        C(1, K::EDIT, "", 60, 30, 50, 12)},
       3},
      {"a label inside the frame does",
       {C(3, K::GROUP_BOX, "Frame", 0, 20, 150, 40), C(2, K::LABEL, "inside", 5, 31, 40, 8),
        C(1, K::EDIT, "", 60, 30, 50, 12)},
       2},
      {"the innermost frame names it",
       {C(3, K::GROUP_BOX, "outer", 0, 0, 200, 100), C(4, K::GROUP_BOX, "inner", 10, 10, 150, 50),
        C(1, K::PROGRESS, "", 20, 30, 100, 10)},
       4},
      {"a frame without caption does not",
       {C(3, K::GROUP_BOX, "", 0, 0, 200, 100), C(1, K::PROGRESS, "", 20, 30, 100, 10)},
       0},
      {"a check box names itself", {C(2, K::LABEL, "left", 0, 10, 40, 8), C(1, K::CHECK_BOX, "Box", 60, 9, 50, 10)}, 0},
  };
  // Each row becomes a template of its own, named after the case, so no control of one row can
  // influence another.
  for (const Case& c : cases) {
    DialogTemplate tmpl;
    tmpl.name = c.what;
    tmpl.controls = c.controls;
    EXPECT_EQ(LabelIdOf(tmpl, 1), c.label) << c.what;
  }
}

}  // namespace
