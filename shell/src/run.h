#pragma once

namespace shell {

// Assembles the application on the GTK backend and hands the main thread to the event loop; does
// not return.
[[noreturn]] void run();

}  // namespace shell
