#pragma once

#include <string_view>

namespace desktop {

// Ends the process at once with `message` (and ": detail" when there is one) on standard error.
// Exit status 101, the status of every fatal path of the shell; no further code of the shell runs.
[[noreturn]] void fatal(std::string_view message, std::string_view detail = {});

// Ends the process with `status` without running destructors of statics or other threads' work.
[[noreturn]] void end_process(int status);

// Writes one whole line to standard error in one write: the text with its control characters
// escaped (escape_control_characters), then a line feed.
void write_error_line(std::string_view text);

}  // namespace desktop
