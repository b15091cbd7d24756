#pragma once

// Makes every engine created from now on ensure that the per-user settings folder exists,
// so the editor and the preset library always find their home. Each format's module entry
// calls this once; the engine itself touches no files.
void installSettingsHook();
