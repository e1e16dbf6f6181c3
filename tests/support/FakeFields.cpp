// The fake node and field: every call is written down; results as the test set them.
#include "FakeFields.h"

#include <iterator>

namespace {

// Keeps ASCII characters and turns each other wide character into '?'. A null pointer gives an
// empty string, so recorded calls stay plain text.
std::string Narrow(const wchar_t* psz) {
    std::string s;
    for (; psz && *psz; ++psz)
        s += *psz < 0x80 ? static_cast<char>(*psz) : '?';
    return s;
}

// These are the six type interfaces that FakeField derives from. QueryInterface refuses each of
// them except the one the field was made with.
const IID* const kFieldTypes[] = {&IID_ISFNodeObject,   &IID_ISFStringObject,
                                  &IID_IMFStringObject, &IID_ISFVec2fObject,
                                  &IID_ISFVec3fObject,  &IID_ISFRotationObject};

bool IsFieldType(REFIID riid) {
    for (const IID* piid : kFieldTypes)
        if (riid == *piid)
            return true;
    return false;
}

// A packed array of nCount floats (a VARIANT array of VT_R4 VARIANTs), each fValue.
HRESULT PackFloats(VARIANT* pvar, LONG nCount, float fValue) {
    // A zero-based vector of VARIANTs. SafeArrayPutElement copies each VT_R4 element into it. If
    // creation fails, *pvar is left untouched.
    SAFEARRAY* pArray = ::SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(nCount));
    if (!pArray)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < nCount; ++i) {
        VARIANT element;
        ::VariantInit(&element);
        element.vt = VT_R4;
        element.fltVal = fValue;
        ::SafeArrayPutElement(pArray, &i, &element);
    }
    pvar->vt = VT_ARRAY | VT_VARIANT;
    pvar->parray = pArray;
    return S_OK;
}

// Calls the operators never make: recorded, so that the test's list of calls differs.
HRESULT NotAnswered(CallList& calls, const char* pszCall) {
    calls.push_back(pszCall);
    return E_NOTIMPL;
}

// What a get writes when it fails, and a distinct value when it succeeds.
constexpr wchar_t kFailedText[] = L"from a failed get";
constexpr wchar_t kText[] = L"read";
constexpr float kFailedFloat = 13.0f;
constexpr float kFloat = 0.5f;

} // namespace

// Only a field type other than m_type is refused here. IUnknown, m_type itself and a null ppv go
// on to the base, which answers E_POINTER for null.
HRESULT FakeField::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && IsFieldType(riid) && riid != m_type) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return FakeComObject::QueryInterface(riid, ppv);
}

// Records the call before returning m_hrGet, so failed gets appear in the list as well.
HRESULT FakeField::Get(const std::string& call) {
    m_calls.push_back(call);
    return m_hrGet;
}

HRESULT FakeField::get_Name(BSTR*) {
    return NotAnswered(m_calls, "name");
}
HRESULT FakeField::get_Type(LONG*) {
    return NotAnswered(m_calls, "type");
}
// The node value is handed out with a reference even when the get fails. It is the owning
// FakeFieldNode, so its visible count rises.
HRESULT FakeField::get_Value(INodeObject** ppNode) {
    const HRESULT hr = Get("get");
    *ppNode = m_pNodeValue;
    m_pNodeValue->AddRef();
    return hr;
}
HRESULT FakeField::put_Value(INodeObject* pNode) {
    m_calls.push_back(pNode ? "put node" : "put null");
    return m_hrPut;
}
HRESULT FakeField::get_Value(BSTR* pbstrValue) {
    const HRESULT hr = Get("get");
    *pbstrValue = ::SysAllocString(FAILED(hr) ? kFailedText : kText);
    return hr;
}
HRESULT FakeField::put_Value(BSTR bstrValue) {
    m_calls.push_back("put " + Narrow(bstrValue));
    return m_hrPut;
}
HRESULT FakeField::get_Count(LONG*) {
    return NotAnswered(m_calls, "count");
}
HRESULT FakeField::get_Element(LONG nIndex, BSTR* pbstrValue) {
    const HRESULT hr = Get("get " + std::to_string(nIndex));
    *pbstrValue = ::SysAllocString(FAILED(hr) ? kFailedText : kText);
    return hr;
}
HRESULT FakeField::put_Element(LONG nIndex, BSTR bstrValue) {
    m_calls.push_back("put " + std::to_string(nIndex) + " " + Narrow(bstrValue));
    return m_hrPut;
}
// Each of the m_nFloats elements is 0.5 on success or 13.0 on failure, so a test can tell whether
// a caller used a failed result.
HRESULT FakeField::get_Value(VARIANT* pvarValue) {
    const HRESULT hr = Get("get");
    PackFloats(pvarValue, m_nFloats, FAILED(hr) ? kFailedFloat : kFloat);
    return hr;
}
HRESULT FakeField::put_Value(VARIANT varValue) {
    m_calls.push_back(varValue.vt == (VT_ARRAY | VT_VARIANT) ? "put floats" : "put other");
    return m_hrPut;
}

HRESULT FakeFieldNode::put_Name(BSTR) {
    return NotAnswered(m_calls, "put name");
}
HRESULT FakeFieldNode::get_Name(BSTR*) {
    return NotAnswered(m_calls, "name");
}
HRESULT FakeFieldNode::get_TypeName(BSTR*) {
    return NotAnswered(m_calls, "type name");
}
// The node serves as its own field collection, so the returned pointer carries one more reference
// on the node.
HRESULT FakeFieldNode::get_Fields(IFieldsCollection** ppFields) {
    m_calls.push_back("fields");
    *ppFields = this;
    AddRef();
    return S_OK;
}
// A key that is not a string is recorded as "item ?". Names are compared exactly, case included,
// and any other name yields E_INVALIDARG with a null field.
HRESULT FakeFieldNode::get_Item(VARIANT* pvarKey, IFieldObject** ppField) {
    const bool bByName = pvarKey && pvarKey->vt == VT_BSTR;
    m_calls.push_back("item " + (bByName ? Narrow(pvarKey->bstrVal) : std::string("?")));
    *ppField = nullptr;
    if (!bByName || m_strFieldName != pvarKey->bstrVal)
        return E_INVALIDARG;
    *ppField = m_field.AsField();
    m_field.AddRef();
    return S_OK;
}
HRESULT FakeFieldNode::get_Count(LONG*) {
    return NotAnswered(m_calls, "count");
}
