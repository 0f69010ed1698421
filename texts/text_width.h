// How wide a UTF-8 text is on a terminal, for the lines that are redrawn in
// place (the single run's progress line, the fleet's table).
#pragma once

#include <string>

// Columns a UTF-8 text takes on a terminal (East Asian wide characters two,
// control characters none).
int DisplayWidth(const std::string& strUtf8);
// The text cut to at most nColumns columns, whole characters only.
std::string FitWidth(const std::string& strUtf8, int nColumns);
