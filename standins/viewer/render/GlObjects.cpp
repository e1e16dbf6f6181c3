/*
 * Deleters behind the owners: a context stops being current before it is deleted, and a texture
 * name is deleted in whichever context is current.
 */
#include "GlObjects.h"

namespace standin::detail {

void DeleteGlContext(HGLRC hContext) noexcept {
    if (::wglGetCurrentContext() == hContext)
        ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(hContext);
}

void DeleteGlTexture(GLuint nTexture) noexcept {
    glDeleteTextures(1, &nTexture);
}

} // namespace standin::detail
