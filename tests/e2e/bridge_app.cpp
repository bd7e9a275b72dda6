// A program built on the desktop layer with the shell's access tables: it serves one test page on
// the application scheme and opens it in a window labelled "main" and in one labelled "main2".
// The page reports to the server named by KELVO_BRIDGE_SERVER.
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/access_tables.h"
#include "desktop/app.h"
#include "desktop/fatal.h"
#include "desktop/global_api.h"
#include "desktop/gtk_backend.h"

namespace shell {
// make_context builds the access authority from these, so the test windows come under the shell's
// own access rules.
extern const desktop::AccessTables kShellAccessTables;
}

namespace bridge_app {
std::string_view test_page();
}

namespace {

// A view of the same memory, without a copy: the text must outlive the result.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Keeps ASCII letters, digits and - . _ ~ and writes every other byte as % with two hex digits, so
// that the text cannot break out of its query value: a:1/b becomes a%3A1%2Fb.
std::string percent_encoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // char may be signed; without the cast a byte such as 0xE9 would give a negative index into
    // hex.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

desktop::AppContext make_context() {
  desktop::AppContext context;
  context.config.identifier = "org.example.bridgeapp";
  context.config.product_name = "Bridge App";
  context.config.version = "0.0.1";
  context.config.app.with_global_api = true;
  context.package_info.name = "Bridge App";
  // Reads the version set above, so that must come first; value() relies on it being a valid one,
  // as 0.0.1 is.
  context.package_info.version = desktop::semver::parse(context.config.version).value();
  auto authority = desktop::AccessAuthority::create(shell::kShellAccessTables);
  if (!authority) desktop::fatal("access tables", authority.error().text);
  context.access_authority = std::move(*authority);
  // The path must stay the one in the window addresses that main builds, /index.html.
  context.assets = std::make_unique<desktop::EmbeddedAssets>(
      std::vector<desktop::EmbeddedAsset>{{"/index.html", bytes(bridge_app::test_page()), "text/html"}},
      std::vector<std::string_view>{});
  context.global_api_scripts = std::vector<std::string_view>{desktop::core_api_script()};
  return context;
}

}  // namespace

int main() {
  const char* server = std::getenv("KELVO_BRIDGE_SERVER");
  if (server == nullptr) desktop::fatal("bridge app", "KELVO_BRIDGE_SERVER is not set");
  const std::string server_query = percent_encoded(server);

  desktop::Builder builder(desktop::make_gtk_backend);
  // The hook keeps its own copy of the encoded address instead of referring to the local variable.
  builder.setup([server_query](desktop::AppHandle& app) -> desktop::Result<void> {
    // Typed as std::string so that + below joins text; the list itself holds plain character
    // pointers.
    for (const std::string label : {"main", "main2"}) {
      auto id = app.create_window({label, "kelvo://localhost/index.html?window=" + label + "&server=" + server_query,
                                   "Bridge " + label, {480, 360}});
      // A failure ends the setup at once: if main cannot be opened, main2 is not tried.
      if (!id) return std::unexpected(id.error());
    }
    return {};
  });
  auto app = builder.build(make_context());
  if (!app) desktop::fatal("bridge app", app.error().text);
  // Run events are ignored, as this program starts no child process that would have to be stopped
  // at exit.
  app->run([](desktop::AppHandle&, const desktop::RunEvent&) {});
}
