// A ray, as picking casts it from the eye into the scene.
#pragma once

#include "MathTypes.h"

namespace standin {

struct Ray {
    glm::vec3 origin;
    glm::vec3 direction; // unit length
};

} // namespace standin
