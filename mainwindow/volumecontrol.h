#pragma once

// Starts the desktop's volume control, the first one found on the PATH,
// detached and without a shell. Nothing happens when none is found or it
// fails to start.
void startVolumeControl();
