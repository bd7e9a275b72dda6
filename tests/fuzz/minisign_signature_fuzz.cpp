// The minisign signature reader and check, with the genuine key: whatever the signature text, the
// check ends with a value, and it passes only for a genuine signature line, global signature and
// trusted comment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_property.h"
#include "minisign_fuzz.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = fuzz::minisign;
  const auto input = m::split_input(data, size);
  const auto verified = updater::verify_update_signature(
      m::data_bytes(), m::to_base64(m::kPublicKeyFile), input.base64, m::kAnnouncedVersion, false);
  if (!verified) {
    fuzz::require(!verified.error().text.empty(), "a refusal says why");
    return 0;
  }
  const auto holds = [&](std::string_view line) { return input.file.find(line) != std::string::npos; };
  fuzz::require((holds(m::kPrehashedSignatureLine) && holds(m::kPrehashedGlobalLine)) ||
                    (holds(m::kLegacySignatureLine) && holds(m::kLegacyGlobalLine)),
                "only a genuine signature with its own trusted comment verifies");
  return 0;
}
