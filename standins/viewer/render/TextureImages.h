// Texture images: files decoded through the platform's imaging component (PNG, JPEG, BMP and
// GIF), and the pixels of a PixelTexture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DrawList.h"

namespace standin {

// Larger images are refused rather than held: 4096 x 4096 pixels at most.
constexpr uint32_t kMaxTextureSide = 4096;

// Image files are decoded from their bytes, read whole: 64 MiB at most.
constexpr size_t kMaxImageFileBytes = size_t{64} << 20;

// The width and height a PNG (IHDR), JPEG (first start-of-frame), BMP or GIF file claims in
// its header; false for other data. The imaging component allocates what the header claims,
// so sizes are checked from these bytes before it sees the file.
bool ImageFileSize(std::string_view bytes, uint32_t& nWidth, uint32_t& nHeight);

// The image of a file's bytes; null when they are not one of the formats above, are corrupt,
// or claim or hold an image over the size limit.
std::shared_ptr<TextureImage> DecodeImage(std::string_view bytes);

// An SFImage (width, height, components, then one number per pixel from the bottom row up);
// null when its sizes are out of range or it holds fewer pixels than it claims.
std::shared_ptr<TextureImage> ImageFromPixels(const std::vector<int32_t>& image);

} // namespace standin
