#pragma once

#include <string_view>

#include "desktop/assets.h"
#include "desktop/backend.h"

namespace desktop {

// The answer of the framework's application scheme ("kelvo://localhost/<path>") to one request:
// the embedded asset at the path with its mime type ("/" is "/index.html"), 404 for a path the
// table does not hold, and a failed request for every address that is not one of the
// application's own pages (`is_app_page`), so that it serves exactly the pages the access check
// counts as local.
[[nodiscard]] AppSchemeResponse serve_app_scheme(const EmbeddedAssets* assets, std::string_view uri);

}  // namespace desktop
