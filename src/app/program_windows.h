#pragma once
// The windows of every subsystem, as the main window creates them.

struct WindowFactories;

namespace app {

WindowFactories programWindows();

}  // namespace app
