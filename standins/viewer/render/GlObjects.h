// Owners of OpenGL objects: a rendering context, and a texture name of the context that is
// current when the owner lets it go.
#pragma once

#include <windows.h>
#include <GL/gl.h>

#include "atl/AtlResource.h"

namespace standin {

namespace detail {
void DeleteGlContext(HGLRC hContext) noexcept;
void DeleteGlTexture(GLuint nTexture) noexcept;
} // namespace detail

using CUniqueGlContext = CUniqueResource<HGLRC, detail::DeleteGlContext>;
using CUniqueGlTexture = CUniqueResource<GLuint, detail::DeleteGlTexture>;

} // namespace standin
