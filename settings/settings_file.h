#pragma once

#include <optional>
#include <string>

// The per-user settings folder and file. UI thread only; never touched by the audio thread.

// HOME, or the account's home folder when HOME is unset or empty.
std::string homeFolder();

// home + "/.corvane/Tessaro". Creates the two folders (mode 0775) when the settings folder
// cannot be opened, printing one line to standard output for each creation that fails.
// Returns the path in every case.
std::string getApplicationPath();

// getApplicationPath() + "/TessaroFX.conf".
std::string settingsFilePath();

// The stored editor size: section "Plugin", key "Resize", read as a decimal number (a text
// that is not a number reads as 0). Empty when the file, section or key is missing, the
// value is empty, or the number lies outside 0..1.
std::optional<double> readEditorSize();

// The value texts as they are written: "%f" of the size, "#rrggbbaa" in lower case.
std::string formatEditorSize(double size);
std::string formatColour(unsigned red, unsigned green, unsigned blue, unsigned alpha);

// Sets "Plugin"/"Resize" and "PluginUI"/"CurrentColor" in the settings file, keeping every
// other line. A file that cannot be read counts as empty; false when it cannot be written.
bool writeEditorSettings(double size, const std::string& colour);

// Parses a settings value the way the file's reader does: leading white space and a sign
// are accepted, reading stops at the first character that does not belong to the number,
// and a text without a number gives 0.
double parseSettingsNumber(const std::string& text);
