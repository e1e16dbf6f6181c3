// Loading VRML text into the viewer's scene and reading back its frames.
#include "ViewerTest.h"

#include <cmath>

// Scans every pixel row by row and counts those whose channel differs from the background by more
// than 4. That is tighter than Near's default of 12. For example, a 10 x 10 square of another
// colour in an otherwise plain frame gives 100.
int CapturedFrame::CountNotLike(Rgb background) const {
    int n = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            n += !Near(At(x, y), background, 4);
    return n;
}

// Writes the text into a memory stream and hands it to CreateNodesFromStream, then copies the
// model's elements in order. When the engine refuses the text, spModel stays null and nCount stays
// 0, so the vector comes back empty. The failed expectation prints the text.
std::vector<CComPtr<INodeObject>> ParseScene(IEngine* pEngine, const std::string& vrml) {
    std::vector<CComPtr<INodeObject>> nodes;
    CComPtr<IStream> spStream;
    CComPtr<IMFNodeObject> spModel;
    LONG nCount = 0;
    EXPECT_EQ(S_OK, ::CreateStreamOnHGlobal(nullptr, TRUE, &spStream));
    spStream->Write(vrml.data(), static_cast<ULONG>(vrml.size()), nullptr);
    // Write leaves the stream's position at its end, so without this rewind the engine would read
    // nothing.
    spStream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(S_OK, pEngine->CreateNodesFromStream(spStream, &spModel)) << vrml;
    if (spModel)
        spModel->get_Count(&nCount);
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spNode;
        EXPECT_EQ(S_OK, spModel->get_Element(i, &spNode));
        nodes.push_back(spNode);
    }
    return nodes;
}

// Each node is added on its own, in the vector's order, and each Add is checked separately.
void AddToScene(INodesCollection* pNodes, const std::vector<CComPtr<INodeObject>>& nodes) {
    for (const CComPtr<INodeObject>& spNode : nodes) {
        VARIANT varEnd;
        ::VariantInit(&varEnd);
        // A VT_ERROR variant holding DISP_E_PARAMNOTFOUND is the COM way of passing an optional
        // argument as left out, here the position to add at.
        varEnd.vt = VT_ERROR;
        varEnd.scode = DISP_E_PARAMNOTFOUND;
        EXPECT_EQ(S_OK, pNodes->Add(spNode, &varEnd));
    }
}

namespace {

// Looks the field up by name through the node's fields collection and asks it for its variant
// interface. The result is null when the node is null, the name is unknown, or the field lacks
// that interface. The BSTR name is freed on every path by VariantClear.
CComPtr<IVariantFieldObject> VariantField(INodeObject* pNode, const wchar_t* pszField) {
    CComPtr<IFieldsCollection> spFields;
    CComPtr<IFieldObject> spField;
    CComPtr<IVariantFieldObject> spValue;
    VARIANT varName;
    varName.vt = VT_BSTR;
    varName.bstrVal = ::SysAllocString(pszField);
    if (pNode && SUCCEEDED(pNode->get_Fields(&spFields)) &&
        SUCCEEDED(spFields->get_Item(&varName, &spField)))
        spField.QueryInterface(&spValue);
    ::VariantClear(&varName);
    return spValue;
}

} // namespace

bool WriteBool(INodeObject* pNode, const wchar_t* pszField, bool bValue) {
    const CComPtr<IVariantFieldObject> spValue = VariantField(pNode, pszField);
    VARIANT varValue;
    varValue.vt = VT_BOOL;
    // VT_BOOL requires VARIANT_TRUE (-1) for true, not 1.
    varValue.boolVal = bValue ? VARIANT_TRUE : VARIANT_FALSE;
    return spValue && SUCCEEDED(spValue->put_Value(varValue));
}

// VT_BOOL is handled first because VariantChangeType turns VARIANT_TRUE into -1.0 rather than 1.0.
// Every other type is converted to VT_R8, and a failed conversion leaves NaN. Both variants are
// cleared whatever happened.
double ReadNumber(INodeObject* pNode, const wchar_t* pszField) {
    const CComPtr<IVariantFieldObject> spValue = VariantField(pNode, pszField);
    VARIANT varValue, varNumber;
    ::VariantInit(&varValue);
    ::VariantInit(&varNumber);
    double number = NAN;
    if (spValue && SUCCEEDED(spValue->get_Value(&varValue)))
        number = V_VT(&varValue) == VT_BOOL ? (V_BOOL(&varValue) ? 1.0 : 0.0)
                 : SUCCEEDED(::VariantChangeType(&varNumber, &varValue, 0, VT_R8))
                     ? V_R8(&varNumber)
                     : NAN;
    ::VariantClear(&varValue);
    ::VariantClear(&varNumber);
    return number;
}

// Calls the hook twice. The first call, with a zero size and no buffer, learns the width and
// height. The buffer is then sized at 4 bytes a pixel (200 x 160 gives 128000) and the hook fills
// it. An empty frame fails the last expectation.
CapturedFrame CaptureFrame(IViewerTestHooks* pHooks) {
    CapturedFrame frame;
    pHooks->CaptureFrame(0, nullptr, &frame.nWidth, &frame.nHeight);
    frame.rgba.resize(static_cast<size_t>(frame.nWidth) * frame.nHeight * 4);
    EXPECT_EQ(S_OK, pHooks->CaptureFrame(static_cast<ULONG>(frame.rgba.size()), frame.rgba.data(),
                                         &frame.nWidth, &frame.nHeight));
    EXPECT_GT(frame.nWidth * frame.nHeight, 0);
    return frame;
}
