// The one vocabulary of the stand-in viewer's geometry: GLM's vectors, matrices and quaternions,
// configured here once. Code includes this header (or one of its neighbours here), never GLM's
// own headers, so that every file sees GLM built the same way.
#pragma once

// A vector starts at zero, a matrix and a quaternion at the identity.
#define GLM_FORCE_CTOR_INIT
// GLM's notes about the compiler extensions it uses stay out of our warnings.
#define GLM_FORCE_SILENT_WARNINGS

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
