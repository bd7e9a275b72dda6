#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The URL Standard's "domain to ASCII" (UTS #46 processing, non-transitional, without the DNS
// length and hyphen rules) of a percent-decoded UTF-8 domain: its lower-case ASCII form, or nothing
// when the domain is not valid. A few rare forms that the Standard accepts are refused here rather
// than read differently: labels with the joiners U+200C or U+200D, Cherokee letters, and labels
// that are longer than 63 characters once encoded.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

// The labels of a domain, split at each "." (an empty text is one empty label).
[[nodiscard]] std::vector<std::string_view> split_labels(std::string_view domain);

}  // namespace desktop
