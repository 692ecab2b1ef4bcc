// The texts of the fixed-function shaders, written for the state a variant is made for.
#pragma once

#include <string>

#include "ffp_program.h"

namespace kestra {

// Everything of a shader after the common preamble (version, constants, uniforms); the vertex
// shader writes gl_Position with the profile's statement (GlProfile::positionOut).
std::string vertexShaderBody(const std::string& positionOut);
std::string fragmentShaderBody(const FragmentKey& key);

}  // namespace kestra
