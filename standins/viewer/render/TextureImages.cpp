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
    static const WICPixelFormatGUID* const kGreyFormats[] = {
        &GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,  &GUID_WICPixelFormat4bppGray,
        &GUID_WICPixelFormat8bppGray,   &GUID_WICPixelFormat16bppGray,
    };
    return std::any_of(std::begin(kGreyFormats), std::end(kGreyFormats),
                       [&](const WICPixelFormatGUID* pGrey) { return *pGrey == format; });
}

bool AnyTranslucentPixel(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return true;
    return false;
}

// Images come in as whole 8-bit RGBA; components says how the renderer combines them with
// the material.
std::shared_ptr<TextureImage> NewImage(uint32_t nWidth, uint32_t nHeight, int nComponents) {
    auto spImage = std::make_shared<TextureImage>();
    spImage->nWidth = static_cast<int>(nWidth);
    spImage->nHeight = static_cast<int>(nHeight);
    spImage->nComponents = nComponents;
    spImage->rgba.resize(static_cast<size_t>(nWidth) * nHeight * 4);
    return spImage;
}

} // namespace

std::shared_ptr<TextureImage> DecodeImageFile(const std::wstring& path) {
    CComPtr<IWICImagingFactory> spFactory;
    CComPtr<IWICBitmapDecoder> spDecoder;
    CComPtr<IWICBitmapFrameDecode> spFrame;
    CComPtr<IWICBitmapSource> spConverted;
    WICPixelFormatGUID sourceFormat{};
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&spFactory))) ||
        FAILED(spFactory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, &spDecoder)) ||
        FAILED(spDecoder->GetFrame(0, &spFrame)) ||
        FAILED(spFrame->GetPixelFormat(&sourceFormat)) ||
        FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, spFrame, &spConverted)))
        return nullptr;
    UINT nWidth = 0, nHeight = 0;
    if (FAILED(spConverted->GetSize(&nWidth, &nHeight)) || nWidth == 0 || nHeight == 0 ||
        nWidth > kMaxTextureSide || nHeight > kMaxTextureSide)
        return nullptr;
    std::shared_ptr<TextureImage> spImage = NewImage(nWidth, nHeight, 0);
    const UINT nStride = nWidth * 4;
    // Files list their rows from the top; OpenGL wants the bottom row first.
    std::vector<uint8_t> topDown(spImage->rgba.size());
    if (FAILED(spConverted->CopyPixels(nullptr, nStride, static_cast<UINT>(topDown.size()),
                                       topDown.data())))
        return nullptr;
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
        const uint32_t v = static_cast<uint32_t>(image[3 + i]);
        uint8_t* px = &spImage->rgba[i * 4];
        // The pixel's bytes from the highest used one: intensity, alpha, red, green, blue.
        switch (nComponents) {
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
