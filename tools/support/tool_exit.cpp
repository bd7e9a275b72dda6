/*
 * Turns a tool's result into a process exit status, printing only on failure.
 */
#include "support/tool_exit.h"

#include <iostream>

namespace tools {

int exit_status(std::string_view tool, const desktop::Result<void>& outcome) {
  if (outcome) return 0;
  std::cerr << tool << ": " << outcome.error().text << "\n";
  return 1;
}

}  // namespace tools
