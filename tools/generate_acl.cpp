// Build-time generator: reads the permission catalogue (one JSON file per manifest) and the
// application's capability, resolves the capability into the allowed-command table and writes
// both as constant C++ tables (desktop/access_tables.h) from which the access authority is made
// at start. Nothing of this is read while the program runs. The files' forms are in acl/.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "acl/access_tables_source.h"
#include "acl/capability.h"
#include "acl/capability_resolver.h"
#include "acl/catalogue.h"
#include "desktop/error.h"
#include "support/generated_file.h"
#include "support/tool_exit.h"

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;

namespace {

// Plain ASCII ranges keep the answer independent of the locale.
bool is_identifier(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Checks each part between "::" in turn. For "app::kTable" the separator is at 3, so "app" is
// tested, `start` becomes 5 and "kTable" is the last part. A leading or trailing "::" leaves an
// empty part, which is refused.
bool is_symbol(const std::string& symbol) {
  std::size_t start = 0;
  while (true) {
    const auto sep = symbol.find("::", start);
    if (!is_identifier(
            std::string_view(symbol).substr(start, sep == std::string::npos ? sep : sep - start)))
      return false;
    if (sep == std::string::npos) return true;
    start = sep + 2;
  }
}

struct Options {
  fs::path capability;
  std::vector<fs::path> catalogue_dirs;
  std::string platform;
  std::string symbol;
  fs::path output;
};

constexpr std::string_view kUsage =
    "usage: generate_acl --capability <file> --catalogue <dir>... --platform <linux|macOS> "
    "--symbol <name> --output <file.cpp>";

// Arguments are read strictly in pairs, so whatever follows an option is its value, even if it
// starts with "--". Repeating `--catalogue` adds a directory; repeating another option replaces
// its earlier value.
Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Must come before `argv[++i]`, which would otherwise step past the last argument. It also
    // precedes the name check, so an unknown option in last place is reported as missing its
    // value.
    if (i + 1 >= argc) return fail("missing value after " + std::string(flag));
    const std::string value = argv[++i];
    if (flag == "--capability")
      options.capability = value;
    else if (flag == "--catalogue")
      options.catalogue_dirs.emplace_back(value);
    else if (flag == "--platform")
      options.platform = value;
    else if (flag == "--symbol")
      options.symbol = value;
    else if (flag == "--output")
      options.output = value;
    else
      return fail("unknown option " + std::string(flag));
  }
  // An option given an empty value counts as not given.
  if (options.capability.empty() || options.catalogue_dirs.empty() || options.platform.empty() ||
      options.symbol.empty() || options.output.empty())
    return fail(std::string(kUsage));
  // The name is handed to the source writer, so text that is not a name is stopped here, before it
  // can reach the generated C++.
  if (!is_symbol(options.symbol))
    return fail("--symbol must be a C++ name: " + options.symbol);
  return options;
}

// Each step needs the result of those before it, and the first error ends the run. Writing comes
// last, so a bad catalogue or capability never gets as far as touching the output file.
Result<void> run(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) return std::unexpected(options.error());
  auto catalogue = acl::read_catalogue(options->catalogue_dirs);
  if (!catalogue) return std::unexpected(catalogue.error());
  // Done before the capability is read, so a broken default set fails the build even when the
  // capability does not refer to it.
  if (auto ok = acl::check_default_sets(*catalogue); !ok) return ok;
  auto capability = acl::read_capability(options->capability);
  if (!capability) return std::unexpected(capability.error());
  auto access = acl::resolve_capability(*capability, *catalogue, options->platform,
                                        options->capability.string());
  if (!access) return std::unexpected(access.error());
  return tools::write_generated_file(
      options->output,
      acl::access_tables_source(*catalogue, *capability, *access, options->symbol));
}

}  // namespace

int main(int argc, char** argv) { return tools::exit_status("generate_acl", run(argc, argv)); }
