// The minisign public-key reader, with a genuine signature: whatever the key text, the check ends
// with a value, and it passes only for a key that holds the genuine key line.
#include <cstddef>
#include <cstdint>

#include "fuzz_property.h"
#include "minisign_fuzz.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = fuzz::minisign;
  const auto input = m::split_input(data, size);
  const auto verified = updater::verify_update_signature(
      m::data_bytes(), input.base64, m::to_base64(m::kSignatureFile), m::kAnnouncedVersion, false);
  if (verified) {
    fuzz::require(input.file.find(m::kKeyLine) != std::string::npos,
                  "only the genuine key verifies");
  } else {
    fuzz::require(!verified.error().text.empty(), "a refusal says why");
  }
  return 0;
}
