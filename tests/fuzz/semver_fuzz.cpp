// The version parser and the two orders over up to three versions, one a line. A parsed version
// prints back as the very text it came from (strict text has one spelling), and both orders are
// orders: reflexive, antisymmetric, transitive, with build metadata only breaking ties.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/semver.h"
#include "fuzz_property.h"

namespace {

namespace semver = desktop::semver;

std::strong_ordering reversed(std::strong_ordering order) { return 0 <=> order; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<semver::Version> versions;
  for (int line = 0; line < 3; ++line) {
    const auto end = text.find('\n');
    const std::string_view part = text.substr(0, end);
    auto parsed = semver::parse(part);
    if (parsed) {
      fuzz::require(semver::to_string(*parsed) == part, "a version prints as its own text");
      versions.push_back(std::move(*parsed));
    } else {
      fuzz::require(!parsed.error().text.empty(), "a refusal says why");
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }

  for (const auto& a : versions) {
    fuzz::require(semver::compare(a, a) == 0 && semver::precedence(a, a) == 0, "reflexive");
    for (const auto& b : versions) {
      const auto ab = semver::compare(a, b);
      fuzz::require(ab == reversed(semver::compare(b, a)), "compare is antisymmetric");
      fuzz::require(semver::precedence(a, b) == reversed(semver::precedence(b, a)),
                    "precedence is antisymmetric");
      if (semver::precedence(a, b) != 0) {
        fuzz::require(ab == semver::precedence(a, b), "build metadata only breaks ties");
      }
      if (a == b) fuzz::require(ab == 0, "equal versions compare equal");
      for (const auto& c : versions) {
        if (ab <= 0 && semver::compare(b, c) <= 0) {
          fuzz::require(semver::compare(a, c) <= 0, "compare is transitive");
        }
      }
    }
  }
  return 0;
}
