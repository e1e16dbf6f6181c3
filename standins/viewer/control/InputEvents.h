// How window input becomes the viewer's events: which mouse message is which event and button,
// and the shift state as the events carry it.
#pragma once

#include <windows.h>
#include <olectl.h>

namespace standin {

struct MouseEvent {
    UINT uMsg;
    DISPID dispid; // DISPID_MOUSEDOWN or DISPID_MOUSEUP
    short nButton; // 1 left, 2 right, 4 middle
};

// The press or release for a mouse message; null for any other message.
const MouseEvent* FindMouseEvent(UINT uMsg) noexcept;

// The buttons held, from the key flags of a mouse message.
short MouseButtons(WPARAM wKeyFlags) noexcept;

// 1 Shift, 2 Ctrl, 4 Alt.
short ShiftState(bool bShift, bool bCtrl, bool bAlt) noexcept;

// The variants an event's arguments travel in, one maker per type (the host reads them back
// with its own typed readers). They own nothing: a string or object passed in must outlive the
// event, and the variants are never cleared.
struct EventVariant {
    static VARIANT I2(short n) noexcept { return Of(VT_I2, &VARIANT::iVal, n); }
    static VARIANT I4(long n) noexcept { return Of(VT_I4, &VARIANT::lVal, n); }
    static VARIANT R4(float f) noexcept { return Of(VT_R4, &VARIANT::fltVal, f); }
    static VARIANT R8(double d) noexcept { return Of(VT_R8, &VARIANT::dblVal, d); }
    static VARIANT Bstr(BSTR bstr) noexcept { return Of(VT_BSTR, &VARIANT::bstrVal, bstr); }
    static VARIANT Dispatch(IDispatch* p) noexcept {
        return Of(VT_DISPATCH, &VARIANT::pdispVal, p);
    }

private:
    template <class Member, class T>
    static VARIANT Of(VARTYPE vt, Member VARIANT::*pMember, T value) noexcept {
        VARIANT v;
        ::VariantInit(&v);
        V_VT(&v) = vt;
        v.*pMember = value;
        return v;
    }
};

} // namespace standin
