// Sound start-up and shutdown.
#pragma once

// Opens the sound archives ("bgm", "voice", "se") and creates the sound manager for the main window.
void AVG_InitSound();
// Deletes the sound manager (stopping its streams) and closes the archives.
void AVG_ReleaseSound();
