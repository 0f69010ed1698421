/*
 * Keeps templates, strings and icons in maps keyed by id, inside one registry that the register
 * functions fill and the lookups read.
 */
#include "platform/resources.h"

#include <algorithm>
#include <map>

namespace platform {
namespace {
struct Registry {
  std::map<UINT, DialogTemplate> templates;
  std::map<UINT, std::string> strings;
  std::map<UINT, std::vector<IconImage>> icons;
};
// Built on the first call, so registering works even from another file's static initialiser.
Registry& Resources() {
  static Registry registry;
  return registry;
}
}  // namespace

// Registering an id again assigns into the same map entry, so a pointer got earlier from
// FindDialogTemplate stays valid and shows the new contents.
void RegisterDialogTemplate(const DialogTemplate& tmpl) { Resources().templates[tmpl.id] = tmpl; }

const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Resources().templates.find(id);
  return it == Resources().templates.end() ? nullptr : &it->second;
}

void RegisterString(UINT id, const std::string& sjis) { Resources().strings[id] = sjis; }

void RegisterIcon(UINT id, std::vector<IconImage> images) {
  // Images without data are dropped; if none remain, the id holds an empty list, which LoadIcon
  // treats like an unknown id.
  std::erase_if(images, [](const IconImage& i) { return i.png == nullptr || i.pngSize == 0; });
  std::sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) { return a.size > b.size; });
  Resources().icons[id] = std::move(images);
}

const std::vector<IconImage>& FindIcon(UINT id) {
  static const std::vector<IconImage> none;
  auto it = Resources().icons.find(id);
  return it == Resources().icons.end() ? none : it->second;
}

}  // namespace platform

BOOL LoadString(UINT id, std::string& text) {
  auto& strings = platform::Resources().strings;
  auto it = strings.find(id);
  if (it == strings.end()) {
    text.clear();
    return FALSE;
  }
  text = it->second;
  return TRUE;
}

std::string LoadStringText(UINT id) {
  std::string text;
  LoadString(id, text);
  return text;
}

HICON LoadIcon(UINT id) {
  // Passed through without needing registered images.
  if (id == IDI_WARNING) return IDI_WARNING;
  return platform::FindIcon(id).empty() ? 0 : static_cast<HICON>(id);
}
