#pragma once

namespace desktop {

// Run-time holder of the permission catalogue and the resolved access record; decides each call
// that a page makes.
class AccessAuthority {
 public:
  AccessAuthority() = default;
};

}  // namespace desktop
