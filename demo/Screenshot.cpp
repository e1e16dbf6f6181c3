#include "Screenshot.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "atl/AtlResource.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: no compressor needed, any viewer reads it.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    size_t pos = 0;
    do {
        const size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    PutBigEndian(z, (b << 16) | a);
    return z;
}

struct WindowCopy {
    HDC hTarget;
    RECT rcTarget; // the captured window, in screen coordinates
};

// A window copied from its own device context, at its place in the target.
BOOL CALLBACK CopyPopupContent(HWND hWnd, LPARAM lParam) {
    const auto& copy = *reinterpret_cast<const WindowCopy*>(lParam);
    RECT rc;
    if (!(::GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_POPUP) || !::IsWindowVisible(hWnd) ||
        !::GetWindowRect(hWnd, &rc))
        return TRUE;
    if (HDC hWindow = ::GetWindowDC(hWnd)) {
        ::BitBlt(copy.hTarget, rc.left - copy.rcTarget.left, rc.top - copy.rcTarget.top,
                 rc.right - rc.left, rc.bottom - rc.top, hWindow, 0, 0, SRCCOPY);
        ::ReleaseDC(hWnd, hWindow);
    }
    return TRUE;
}

// A child window asked to print itself at its place in the target: what OpenGL draws is in no
// device context to copy from, and the viewer draws it again when asked to print.
BOOL CALLBACK PrintChildContent(HWND hWnd, LPARAM lParam) {
    const auto& copy = *reinterpret_cast<const WindowCopy*>(lParam);
    RECT rc;
    if (!::IsWindowVisible(hWnd) || !::GetWindowRect(hWnd, &rc))
        return TRUE;
    POINT previousOrigin{};
    ::SetViewportOrgEx(copy.hTarget, rc.left - copy.rcTarget.left, rc.top - copy.rcTarget.top,
                       &previousOrigin);
    ::PrintWindow(hWnd, copy.hTarget, 0);
    ::SetViewportOrgEx(copy.hTarget, previousOrigin.x, previousOrigin.y, nullptr);
    return TRUE;
}

} // namespace

bool SaveWindowScreenshot(HWND hWnd, const wchar_t* pszPath) {
    RECT rc;
    if (!::GetWindowRect(hWnd, &rc))
        return false;
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    HDC hScreen = ::GetDC(nullptr);
    CUniqueDC hMemory(::CreateCompatibleDC(hScreen));
    CUniqueBitmap hBitmap(::CreateCompatibleBitmap(hScreen, width, height));
    {
        CSelectObject select(hMemory.get(), hBitmap.get());
        ::BitBlt(hMemory.get(), 0, 0, width, height, hScreen, rc.left, rc.top, SRCCOPY);
        // The screen's copy lacks what OpenGL draws: the child windows print themselves over
        // it, then the popups over them (the tip) are copied again.
        WindowCopy copy{hMemory.get(), rc};
        ::EnumChildWindows(hWnd, PrintChildContent, reinterpret_cast<LPARAM>(&copy));
        ::EnumThreadWindows(::GetCurrentThreadId(), CopyPopupContent,
                            reinterpret_cast<LPARAM>(&copy));
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    const int rows =
        ::GetDIBits(hMemory.get(), hBitmap.get(), 0, height, bgra.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, hScreen);
    if (rows != height)
        return false;

    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        const uint8_t* row = bgra.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            raw.push_back(row[x * 4 + 2]);
            raw.push_back(row[x * 4 + 1]);
            raw.push_back(row[x * 4 + 0]);
        }
    }
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});

    FILE* f = _wfopen(pszPath, L"wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}
