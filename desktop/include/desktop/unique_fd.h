#pragma once

#include <unistd.h>

#include "desktop/c_handle.h"

namespace desktop {

// Owns one file descriptor.
using UniqueFd = CNumberHandle<::close, -1>;

}  // namespace desktop
