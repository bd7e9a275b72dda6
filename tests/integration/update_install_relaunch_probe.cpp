// Started by the relaunch test: writes what it was started with into the FIFO named in its
// environment, each argument ended by a NUL, then the inherited marker variable.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/relaunch.h"

int main() {
  const char* fifo = std::getenv("KELVO_RELAUNCH_PROBE_FIFO");
  if (fifo == nullptr) return 2;
  std::string report;
  for (const auto& arg : desktop::current_arguments()) report += arg + '\0';
  const char* marker = std::getenv("KELVO_RELAUNCH_PROBE_MARKER");
  report += std::string("marker=") + (marker != nullptr ? marker : "(none)");
  std::FILE* out = std::fopen(fifo, "wb");
  if (out == nullptr) return 3;
  std::fwrite(report.data(), 1, report.size(), out);
  std::fclose(out);
  return 0;
}
