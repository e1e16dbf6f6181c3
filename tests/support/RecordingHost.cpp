// The recording host's handlers: each writes its name and arguments.
#include "RecordingHost.h"

#include <initializer_list>

namespace {

// Joins the values with commas and no trailing comma, so {1, 0, 10, 20} gives "1,0,10,20".
std::wstring Numbers(std::initializer_list<long> values) {
    std::wstring s;
    for (long v : values)
        s += (s.empty() ? L"" : L",") + std::to_wstring(v);
    return s;
}

// Scaled by ten and cut to an integer, so that recorded times and rates read the same on
// every run.
std::wstring Tenths(double f) {
    // The cast truncates toward zero: 2.57 gives "25", 59.94 gives "599" and -0.35 gives "-3".
    return std::to_wstring(static_cast<int>(f * 10));
}

} // namespace

// An ignored handler is left out of both lists, which keeps m_calls and m_engines the same length
// and index-aligned.
void RecordingHost::Record(const CComPtr<IEngine>& e, const wchar_t* pszHandler,
                           const std::wstring& args) {
    if (m_ignored.count(pszHandler))
        return;
    m_calls.push_back(pszHandler + (L"(" + args + L")"));
    // The raw pointer is kept without a reference, so it is good only for comparing identity.
    m_engines.push_back(e.p);
    // m_onCall runs after the push, so the callback already sees this call as the last entry of
    // m_calls.
    if (m_onCall)
        m_onCall(m_calls.back());
}

void RecordingHost::Click(CComPtr<IEngine> e) {
    Record(e, L"Click", L"");
}
void RecordingHost::DblClick(CComPtr<IEngine> e) {
    Record(e, L"DblClick", L"");
}
void RecordingHost::MouseMove(CComPtr<IEngine> e, short b, short s, long x, long y) {
    Record(e, L"MouseMove", Numbers({b, s, x, y}));
}
void RecordingHost::MouseDown(CComPtr<IEngine> e, short b, short s, long x, long y) {
    Record(e, L"MouseDown", Numbers({b, s, x, y}));
}
void RecordingHost::MouseUp(CComPtr<IEngine> e, short b, short s, long x, long y) {
    Record(e, L"MouseUp", Numbers({b, s, x, y}));
}
void RecordingHost::OnKeyDown(CComPtr<IEngine> e, short k, short s) {
    Record(e, L"OnKeyDown", Numbers({k, s}));
}
void RecordingHost::OnKeyUp(CComPtr<IEngine> e, short k, short s) {
    Record(e, L"OnKeyUp", Numbers({k, s}));
}
void RecordingHost::OnMouseEnter(CComPtr<IEngine> e) {
    Record(e, L"OnMouseEnter", L"");
}
void RecordingHost::OnMouseOut(CComPtr<IEngine> e) {
    Record(e, L"OnMouseOut", L"");
}
// The node argument is reduced to "node" or "null". f and v are appended directly, so each must be
// a non-null string.
void RecordingHost::OnEventOut(CComPtr<IEngine> e, IDispatch* p, wchar_t* f, wchar_t* v, double t) {
    Record(e, L"OnEventOut",
           std::wstring(p ? L"node" : L"null") + L"," + f + L"," + v + L"," + Tenths(t));
}
void RecordingHost::OnSceneLoaded(CComPtr<IEngine> e, short n) {
    Record(e, L"OnSceneLoaded", Numbers({n}));
}
// The four strings are joined with commas, so a comma inside one of them cannot be told apart in
// the record.
void RecordingHost::OnAnchor(CComPtr<IEngine> e, wchar_t* a, wchar_t* b, wchar_t* c, wchar_t* d) {
    Record(e, L"OnAnchor", std::wstring(a) + L"," + b + L"," + c + L"," + d);
}
void RecordingHost::OnSceneUnloaded(CComPtr<IEngine> e) {
    Record(e, L"OnSceneUnloaded", L"");
}
// The drag data comes first, then the numbers, as in "OnDrag(file,1,0,10,20)".
void RecordingHost::OnDrag(CComPtr<IEngine> e, wchar_t* d, short b, short s, long x, long y) {
    Record(e, L"OnDrag", std::wstring(d) + L"," + Numbers({b, s, x, y}));
}
void RecordingHost::OnDrop(CComPtr<IEngine> e, wchar_t* d, short b, short s, long x, long y) {
    Record(e, L"OnDrop", std::wstring(d) + L"," + Numbers({b, s, x, y}));
}
// The rate goes through Tenths, so 59.94 frames per second is recorded as "599".
void RecordingHost::OnFrameRateMeasured(CComPtr<IEngine> e, float f) {
    Record(e, L"OnFrameRateMeasured", Tenths(f));
}
void RecordingHost::OnCameraMove(CComPtr<IEngine> e, long n) {
    Record(e, L"OnCameraMove", Numbers({n}));
}
