#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "desktop/error.h"

namespace updater {

// Checks a downloaded update package before anything of it is unpacked.
//
// `pubkey_base64` and `signature_base64` are standard Base64 (padding required) of a whole
// minisign public-key file and of a whole minisign signature file. The signature must come from
// that key and hold for `data` (prehashed or legacy), and its global signature must hold for the
// trusted comment. A "version:" field of the trusted comment must then name `announced_version`;
// a comment without one passes unless `require_signed_version`.
[[nodiscard]] desktop::Result<void> verify_update_signature(std::span<const std::uint8_t> data,
                                                            std::string_view pubkey_base64,
                                                            std::string_view signature_base64,
                                                            std::string_view announced_version,
                                                            bool require_signed_version);

}  // namespace updater
