#pragma once
// The program's name and version as the application object carries them.

namespace app {

// Sets the application name "TOVIRAK" and the version. No display name is
// set: on X11 the toolkit appends a display name to every window title
// (" — TOVIRAK"), and each window's title is its own caption alone. Message
// boxes still read "TOVIRAK", the application name standing in for it.
void setApplicationIdentity();

}  // namespace app
