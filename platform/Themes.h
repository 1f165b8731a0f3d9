#pragma once
// Whether the styled look is active: a Qt style other than the plain fallback
// ("Windows") draws the widgets. Evaluated afresh at every call.

#include <optional>

bool UseThemes();
// Tests force the answer (nullopt returns to the real one).
void SetUseThemesOverride(std::optional<bool> value);
