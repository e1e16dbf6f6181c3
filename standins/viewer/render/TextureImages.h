// Texture images: files decoded through the platform's imaging component (PNG, JPEG, BMP and
// whatever else it knows), and the pixels of a PixelTexture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DrawList.h"

namespace standin {

// Larger images are refused rather than held: 4096 x 4096 pixels at most.
constexpr uint32_t kMaxTextureSide = 4096;

// Null when the file is missing, unreadable, not an image or too large.
std::shared_ptr<TextureImage> DecodeImageFile(const std::wstring& path);

// An SFImage (width, height, components, then one number per pixel from the bottom row up);
// null when its sizes are out of range or it holds fewer pixels than it claims.
std::shared_ptr<TextureImage> ImageFromPixels(const std::vector<int32_t>& image);

} // namespace standin
