/*
 * Produces 8-bit RGBA texture images, stored bottom row first, from either image-file bytes or a
 * PixelTexture's integers; both paths allocate through NewImage. DecodeImage first reads the
 * dimensions a file's header claims through ImageFileSize and refuses oversized files before the
 * imaging component allocates anything. It then decodes the first frame, converts it to 32-bit
 * RGBA and flips the rows. Finally it sets the component count from whether the source format is
 * grey and whether any pixel is translucent. ImageFromPixels unpacks each packed integer into the
 * same RGBA layout.
 */
#include "TextureImages.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>

#include "atl/AtlComPtr.h"

namespace standin {

namespace {

// Image files in a grey pixel format are intensity images: they modulate the material's colour
// instead of replacing it.
bool IsGreyFormat(const WICPixelFormatGUID& format) {
    // The GUIDs are compared by value through these pointers.
    static const WICPixelFormatGUID* const kGreyFormats[] = {
        &GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,  &GUID_WICPixelFormat4bppGray,
        &GUID_WICPixelFormat8bppGray,   &GUID_WICPixelFormat16bppGray,
    };
    return std::any_of(std::begin(kGreyFormats), std::end(kGreyFormats),
                       [&](const WICPixelFormatGUID* pGrey) { return *pGrey == format; });
}

// Looks at every fourth byte from index 3, which is the alpha byte of each pixel; an empty buffer
// has none and gives false.
bool AnyTranslucentPixel(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return true;
    return false;
}

// Images come in as whole 8-bit RGBA; components says how the renderer combines them with
// the material.
std::shared_ptr<TextureImage> NewImage(uint32_t nWidth, uint32_t nHeight, int nComponents) {
    // The buffer size is computed in size_t and is zero-filled by resize.
    auto spImage = std::make_shared<TextureImage>();
    spImage->nWidth = static_cast<int>(nWidth);
    spImage->nHeight = static_cast<int>(nHeight);
    spImage->nComponents = nComponents;
    spImage->rgba.resize(static_cast<size_t>(nWidth) * nHeight * 4);
    return spImage;
}

} // namespace

bool ImageFileSize(std::string_view bytes, uint32_t& nWidth, uint32_t& nHeight) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    // These readers do not check bounds; each format below first checks n against the furthest
    // byte it reads. For example, big16 over bytes 0x01 0x02 gives 258.
    const auto big16 = [&](size_t i) {
        return uint32_t{p[i]} << 8 | p[i + 1];
    };
    const auto big32 = [&](size_t i) {
        return big16(i) << 16 | big16(i + 2);
    };
    const auto little16 = [&](size_t i) {
        return uint32_t{p[i + 1]} << 8 | p[i];
    };
    const auto little32 = [&](size_t i) {
        return little16(i + 2) << 16 | little16(i);
    };
    // Width and height are big-endian at offsets 16 and 20 of the first chunk, so 24 bytes are
    // needed.
    if (n >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0 &&
        bytes.compare(12, 4, "IHDR") == 0) {
        nWidth = big32(16), nHeight = big32(20);
        return true;
    }
    // The screen width and height are little-endian 16-bit values at offsets 6 and 8.
    if (n >= 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)) {
        nWidth = little16(6), nHeight = little16(8);
        return true;
    }
    // The info header's size sits at 14, right after the 14-byte file header. The furthest read,
    // the 32-bit height at 22, needs 26 bytes.
    if (n >= 26 && bytes.compare(0, 2, "BM") == 0) {
        // BITMAPCOREHEADER (12 bytes) has 16-bit sizes; the later headers signed 32-bit ones,
        // a negative height meaning rows from the top.
        if (little32(14) == 12) {
            nWidth = little16(18), nHeight = little16(20);
        } else {
            const int32_t nSignedHeight = static_cast<int32_t>(little32(22));
            nWidth = little32(18);
            // Unsigned negation gives the magnitude even for the most negative value. A negative
            // width reads as a huge unsigned value, which DecodeImage's limit then refuses.
            nHeight = nSignedHeight < 0 ? 0u - static_cast<uint32_t>(nSignedHeight)
                                        : static_cast<uint32_t>(nSignedHeight);
        }
        return true;
    }
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
        // Segments up to the first start of frame (SOF0 to SOF15 but for DHT, JPG and DAC).
        size_t i = 2;
        // Each pass needs the 0xFF byte, the marker byte and a two-byte length.
        while (i + 4 <= n) {
            if (p[i] != 0xFF)
                return false;
            const uint8_t marker = p[i + 1];
            if (marker == 0xFF) { // fill byte
                ++i;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
                i += 2;
                continue;
            }
            // The length counts its own two bytes but not the marker's. For example, a segment at
            // i = 2 with length 16 moves i to 20.
            const size_t nLength = big16(i + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                // After the length come one precision byte, then the height at i+5 and the width
                // at i+7, so bytes up to i+8 must exist.
                if (nLength < 7 || i + 9 > n)
                    return false;
                nHeight = big16(i + 5), nWidth = big16(i + 7);
                return true;
            }
            // A length below 2 would not move past the segment, so parsing stops there instead.
            if (marker == 0xD9 || marker == 0xDA || nLength < 2) // image data before a frame
                return false;
            i += 2 + nLength;
        }
    }
    return false;
}

// The sizes in the header are checked before any imaging object exists, so an oversized file is
// refused cheaply.
std::shared_ptr<TextureImage> DecodeImage(std::string_view bytes) {
    uint32_t nClaimedWidth = 0, nClaimedHeight = 0;
    if (bytes.size() > kMaxImageFileBytes || !ImageFileSize(bytes, nClaimedWidth, nClaimedHeight) ||
        nClaimedWidth == 0 || nClaimedHeight == 0 || nClaimedWidth > kMaxTextureSide ||
        nClaimedHeight > kMaxTextureSide)
        return nullptr;
    CComPtr<IWICImagingFactory> spFactory;
    CComPtr<IWICStream> spStream;
    CComPtr<IWICBitmapDecoder> spDecoder;
    CComPtr<IWICBitmapFrameDecode> spFrame;
    CComPtr<IWICBitmapSource> spConverted;
    WICPixelFormatGUID sourceFormat{};
    // Any failure in the chain returns null. The DWORD cast is exact because the file size was
    // already limited to 64 MiB.
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&spFactory))) ||
        FAILED(spFactory->CreateStream(&spStream)) ||
        FAILED(
            spStream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                           static_cast<DWORD>(bytes.size()))) ||
        FAILED(spFactory->CreateDecoderFromStream(spStream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                  &spDecoder)) ||
        FAILED(spDecoder->GetFrame(0, &spFrame)) ||
        FAILED(spFrame->GetPixelFormat(&sourceFormat)) ||
        FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, spFrame, &spConverted)))
        return nullptr;
    // The size is checked again on the converted frame, which need not agree with the header.
    UINT nWidth = 0, nHeight = 0;
    if (FAILED(spConverted->GetSize(&nWidth, &nHeight)) || nWidth == 0 || nHeight == 0 ||
        nWidth > kMaxTextureSide || nHeight > kMaxTextureSide)
        return nullptr;
    // The component count is set below, once the pixels are known.
    std::shared_ptr<TextureImage> spImage = NewImage(nWidth, nHeight, 0);
    const UINT nStride = nWidth * 4;
    // Files list their rows from the top; OpenGL wants the bottom row first.
    std::vector<uint8_t> topDown(spImage->rgba.size());
    if (FAILED(spConverted->CopyPixels(nullptr, nStride, static_cast<UINT>(topDown.size()),
                                       topDown.data())))
        return nullptr;
    // File row y goes to row nHeight-1-y; with a height of 3, row 0 becomes row 2.
    for (UINT y = 0; y < nHeight; ++y)
        std::copy_n(topDown.begin() + static_cast<std::ptrdiff_t>(y) * nStride, nStride,
                    spImage->rgba.begin() + static_cast<std::ptrdiff_t>(nHeight - 1 - y) * nStride);
    // Files in a format with an alpha channel whose every pixel is opaque (common in exported
    // models) count as opaque, so the material's transparency still applies to them.
    spImage->nComponents =
        (IsGreyFormat(sourceFormat) ? 1 : 3) + (AnyTranslucentPixel(spImage->rgba) ? 1 : 0);
    return spImage;
}

std::shared_ptr<TextureImage> ImageFromPixels(const std::vector<int32_t>& image) {
    if (image.size() < 3)
        return nullptr;
    const int32_t nWidth = image[0], nHeight = image[1], nComponents = image[2];
    if (nWidth <= 0 || nHeight <= 0 || static_cast<uint32_t>(nWidth) > kMaxTextureSide ||
        static_cast<uint32_t>(nHeight) > kMaxTextureSide || nComponents < 1 || nComponents > 4 ||
        image.size() - 3 < static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight))
        return nullptr;
    std::shared_ptr<TextureImage> spImage =
        NewImage(static_cast<uint32_t>(nWidth), static_cast<uint32_t>(nHeight), nComponents);
    for (size_t i = 0; i < static_cast<size_t>(nWidth) * nHeight; ++i) {
        // The cast keeps the bit pattern of a negative value, so its top byte can still carry red.
        const uint32_t v = static_cast<uint32_t>(image[3 + i]);
        uint8_t* px = &spImage->rgba[i * 4];
        // The pixel's bytes from the highest used one: intensity, alpha, red, green, blue.
        switch (nComponents) {
        // For example, with three components 0xFF8040 gives red 0xFF, green 0x80 and blue 0x40.
        // With two, 0x80FF gives intensity 0x80 and alpha 0xFF.
        case 1:
            px[0] = px[1] = px[2] = v & 0xFF, px[3] = 255;
            break;
        case 2:
            px[0] = px[1] = px[2] = (v >> 8) & 0xFF, px[3] = v & 0xFF;
            break;
        case 3:
            px[0] = (v >> 16) & 0xFF, px[1] = (v >> 8) & 0xFF, px[2] = v & 0xFF, px[3] = 255;
            break;
        default:
            px[0] = (v >> 24) & 0xFF, px[1] = (v >> 16) & 0xFF, px[2] = (v >> 8) & 0xFF,
            px[3] = v & 0xFF;
            break;
        }
    }
    return spImage;
}

} // namespace standin
