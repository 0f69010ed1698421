// The program's resources: dialog templates, the string table and icons.
// The application registers its own (app/resources) once at start; the
// dialogs and LoadString/LoadIcon look them up by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/win_types.h"

// An icon is named by its resource id; 0 is no icon.
using HICON = std::uint32_t;
// The system's warning (exclamation mark) icon, used by message boxes.
constexpr HICON IDI_WARNING = 32515;

namespace platform {

struct IconImage {
  int size = 0;                       // width = height in pixels
  const unsigned char* png = nullptr; // PNG file bytes (static storage)
  std::size_t pngSize = 0;
};

// Registering again under the same id replaces the earlier entry.
void RegisterDialogTemplate(const DialogTemplate& tmpl);
const DialogTemplate* FindDialogTemplate(UINT id);
void RegisterString(UINT id, const std::string& sjis);
void RegisterIcon(UINT id, std::vector<IconImage> images);
// The images of an icon, largest first; empty when unknown.
const std::vector<IconImage>& FindIcon(UINT id);

}  // namespace platform

// Loads string id into text; FALSE (text empty) when there is no such string.
BOOL LoadString(UINT id, std::string& text);
// The string, or "" when there is none.
std::string LoadStringText(UINT id);
// The icon of that id, or 0 when it is not registered.
HICON LoadIcon(UINT id);
