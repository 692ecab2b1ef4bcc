// The GL profile of a new device on Linux: the one the layer's setting names (gl_profile.h).
#include <kestra/settings.h>

#include "gl_profile.h"

namespace kestra {

GlProfile chooseGlProfile() { return settings::glProfile() == settings::Gl::es ? esProfile() : desktopProfile(); }

}  // namespace kestra
