#pragma once

#include <string>

#include "acl/capability.h"
#include "acl/capability_resolver.h"
#include "acl/catalogue.h"

namespace acl {

// C++ source that defines `extern const desktop::AccessTables <symbol>` (desktop/access_tables.h)
// as constant data: the whole catalogue and the resolved capability. A symbol "ns::name" puts the
// table in that namespace.
[[nodiscard]] std::string access_tables_source(const Catalogue& catalogue,
                                               const Capability& capability,
                                               const ResolvedAccess& access,
                                               const std::string& symbol);

}  // namespace acl
