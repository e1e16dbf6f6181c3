// A host whose every handler writes its call as text, e.g. "MouseDown(1,0,10,20)", with the
// engine it was given, so that tests compare whole call sequences.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "VelmoraBase.h"

class RecordingHost : public CVelmoraBase {
public:
    using CVelmoraBase::CVelmoraBase;

    std::vector<std::wstring> m_calls;
    std::vector<IEngine*> m_engines; // the engine of each recorded call
    // Handlers (by name, such as L"MouseMove") whose calls are not recorded.
    std::set<std::wstring> m_ignored;
    // Runs after each recorded call, inside the handler.
    std::function<void(const std::wstring& call)> m_onCall;

    void Click(CComPtr<IEngine> e) override;
    void DblClick(CComPtr<IEngine> e) override;
    void MouseMove(CComPtr<IEngine> e, short b, short s, long x, long y) override;
    void MouseDown(CComPtr<IEngine> e, short b, short s, long x, long y) override;
    void MouseUp(CComPtr<IEngine> e, short b, short s, long x, long y) override;
    void OnKeyDown(CComPtr<IEngine> e, short k, short s) override;
    void OnKeyUp(CComPtr<IEngine> e, short k, short s) override;
    void OnMouseEnter(CComPtr<IEngine> e) override;
    void OnMouseOut(CComPtr<IEngine> e) override;
    void OnEventOut(CComPtr<IEngine> e, IDispatch* p, wchar_t* f, wchar_t* v, double t) override;
    void OnSceneLoaded(CComPtr<IEngine> e, short n) override;
    void OnAnchor(CComPtr<IEngine> e, wchar_t* a, wchar_t* b, wchar_t* c, wchar_t* d) override;
    void OnSceneUnloaded(CComPtr<IEngine> e) override;
    void OnDrag(CComPtr<IEngine> e, wchar_t* d, short b, short s, long x, long y) override;
    void OnDrop(CComPtr<IEngine> e, wchar_t* d, short b, short s, long x, long y) override;
    void OnFrameRateMeasured(CComPtr<IEngine> e, float f) override;
    void OnCameraMove(CComPtr<IEngine> e, long n) override;

private:
    void Record(const CComPtr<IEngine>& e, const wchar_t* pszHandler, const std::wstring& args);
};
