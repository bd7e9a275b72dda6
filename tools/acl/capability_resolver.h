#pragma once

// Resolves the capability against the catalogue into what the access tables hold: the command
// keys it allows and denies ("plugin:<group>|<command>") and the grant that each of them carries.
//
// A reference "<manifest>:<identifier>" splits at its last ":" (manifest names hold ":" too); a
// bare identifier inside a manifest's default set means that manifest. The capability itself
// must name the manifest: the application declares no permissions of its own.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "acl/capability.h"
#include "acl/catalogue.h"
#include "desktop/access_tables.h"
#include "desktop/error.h"

namespace acl {

// A page that the capability's commands are open to: a locally served one, or one whose address
// matches a remote pattern.
struct PageContext {
  desktop::ExecutionKind kind = desktop::ExecutionKind::local;
  std::string remote_pattern;  // only for remote
};

// What every command of the capability carries: the pages, windows and web views it applies to.
struct Grant {
  std::vector<PageContext> contexts;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct ResolvedAccess {
  std::set<std::string> allowed;
  std::set<std::string> denied;
  Grant grant;
};

// Every member of every default set must name something, whether a capability uses it or not.
[[nodiscard]] desktop::Result<void> check_default_sets(const Catalogue& catalogue);

// A capability for other platforms allows and denies nothing, and its references are not looked
// at. One open to no page (not local, no remote address) allows and denies nothing either, but
// its references must still name something. `where` names the capability in the errors.
[[nodiscard]] desktop::Result<ResolvedAccess> resolve_capability(const Capability& capability,
                                                                 const Catalogue& catalogue,
                                                                 std::string_view platform,
                                                                 const std::string& where);

}  // namespace acl
