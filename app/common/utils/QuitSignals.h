#pragma once

// SIGTERM and SIGINT (a logout, kill, Ctrl-C) end the client through AppExit, the one quit
// path, instead of ending the process where it stands.
namespace QuitSignals {
// Call once the application object exists.
void install();
}  // namespace QuitSignals
