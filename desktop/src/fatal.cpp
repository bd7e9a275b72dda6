#include "desktop/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "desktop/control_escape.h"

namespace desktop {

void write_error_line(std::string_view text) {
  // Error texts quote what came from outside (a server's answer, a file name, an address): a line
  // feed or a terminal's escape sequence in it must not break the line or reach the terminal.
  std::string line = escape_control_characters(text);
  line.push_back('\n');
  // One write, so that lines of different threads never interleave.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void end_process(int status) {
  std::fflush(stdout);
  // Other threads (the update thread, the web engine's) may still run: static destructors must not
  // run under them.
  ::_exit(status);
}

void fatal(std::string_view message, std::string_view detail) {
  std::string line(message);
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  write_error_line(line);
  end_process(101);
}

}  // namespace desktop
