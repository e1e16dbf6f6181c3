#include "Screenshot.h"

#include <wincodec.h>

#include <vector>

#include "DemoHost.h"
#include "DemoLog.h"
#include "DemoWorld.h"
#include "atl/AtlComPtr.h"
#include "atl/AtlDC.h"
#include "atl/AtlResource.h"

namespace {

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

// Rows of 24-bit BGR pixels from the top down, each padded to a whole number of DWORDs as a
// DIB holds them.
struct Pixels {
    UINT nWidth = 0;
    UINT nHeight = 0;
    UINT nStride = 0;
    std::vector<BYTE> bytes;
};

// What the window shows on the screen, tips and popups over it included.
bool CaptureWindow(HWND hWnd, Pixels& pixels) {
    RECT rc;
    if (!::GetWindowRect(hWnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top)
        return false;
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    const CWindowDC screen(nullptr);
    CUniqueDC hMemory(::CreateCompatibleDC(screen));
    CUniqueBitmap hBitmap(::CreateCompatibleBitmap(screen, width, height));
    if (!hMemory || !hBitmap)
        return false;
    {
        CSelectObject select(hMemory.get(), hBitmap.get());
        ::BitBlt(hMemory.get(), 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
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
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    pixels.nWidth = static_cast<UINT>(width);
    pixels.nHeight = static_cast<UINT>(height);
    pixels.nStride = (pixels.nWidth * 3 + 3) & ~3u;
    pixels.bytes.resize(static_cast<size_t>(pixels.nStride) * pixels.nHeight);
    return ::GetDIBits(hMemory.get(), hBitmap.get(), 0, pixels.nHeight, pixels.bytes.data(), &info,
                       DIB_RGB_COLORS) == height;
}

// Encodes the pixels as a PNG file through the platform's imaging component.
bool WritePng(const Pixels& pixels, const wchar_t* pszPath) {
    CComPtr<IWICImagingFactory> spFactory;
    CComPtr<IWICStream> spStream;
    CComPtr<IWICBitmapEncoder> spEncoder;
    CComPtr<IWICBitmapFrameEncode> spFrame;
    CComPtr<IPropertyBag2> spOptions;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&spFactory))) ||
        FAILED(spFactory->CreateStream(&spStream)) ||
        FAILED(spStream->InitializeFromFilename(pszPath, GENERIC_WRITE)) ||
        FAILED(spFactory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &spEncoder)) ||
        FAILED(spEncoder->Initialize(spStream, WICBitmapEncoderNoCache)) ||
        FAILED(spEncoder->CreateNewFrame(&spFrame, &spOptions)) ||
        FAILED(spFrame->Initialize(spOptions)) ||
        FAILED(spFrame->SetSize(pixels.nWidth, pixels.nHeight)))
        return false;
    // The encoder answers with the format it will take; only the one asked for fits the rows.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(spFrame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR)
        return false;
    // The encoder only reads the rows; its signature asks for a writable buffer.
    BYTE* pRows = const_cast<BYTE*>(pixels.bytes.data());
    return SUCCEEDED(spFrame->WritePixels(pixels.nHeight, pixels.nStride,
                                          static_cast<UINT>(pixels.bytes.size()), pRows)) &&
           SUCCEEDED(spFrame->Commit()) && SUCCEEDED(spEncoder->Commit());
}

} // namespace

bool SaveWindowScreenshot(HWND hWnd, const wchar_t* pszPath) {
    Pixels pixels;
    return CaptureWindow(hWnd, pixels) && WritePng(pixels, pszPath);
}

bool SaveDemoPicture(HWND hWnd, const wchar_t* pszFile) {
    PumpMessages();
    const CString strPath = FullPath(pszFile);
    const bool bSaved = SaveWindowScreenshot(hWnd, strPath);
    DemoLog(L"screenshot: %ls", bSaved ? strPath.GetString() : L"FAILED");
    return bSaved;
}
