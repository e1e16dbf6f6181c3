/*
 * Reads an Anchor node's url, description and parameter fields through the node's COM field
 * collection and finds the Anchor on a picked Shape's path. Field looks a field up by name and
 * asks it for a typed interface. Strings and String turn multi- and single-valued string fields
 * into wide strings, and give empty results when any call fails. ReadAnchor combines them into an
 * AnchorLink, and AnchorOnPath walks the path from the Shape upward to find the Anchor to read.
 */
#include "AnchorLinks.h"

#include <string_view>

#include "atl/AtlResource.h"

namespace standin {

namespace {

constexpr std::wstring_view kTargetPrefix = L"target=";

// Gives an empty string for a null node, a failed call or a null BSTR; the length comes from
// SysStringLen, so embedded nulls are kept.
std::wstring TypeName(INodeObject* pNode) {
    CUniqueBstr bstrType;
    if (!pNode || FAILED(pNode->get_TypeName(bstrType.put())) || !bstrType)
        return {};
    return {bstrType.get(), ::SysStringLen(bstrType.get())};
}

// Gives null when the node has no field collection, the name cannot be allocated, the lookup
// fails, or the field lacks Interface; a failed QueryInterface leaves spTyped null.
template <class Interface> CComPtr<Interface> Field(INodeObject* pNode, const wchar_t* pszName) {
    CComPtr<IFieldsCollection> spFields;
    if (FAILED(pNode->get_Fields(&spFields)) || !spFields)
        return {};
    CUniqueVariant varName;
    V_VT(&varName) = VT_BSTR;
    V_BSTR(&varName) = ::SysAllocString(pszName);
    CComPtr<IFieldObject> spField;
    if (!V_BSTR(&varName) || FAILED(spFields->get_Item(&varName, &spField)) || !spField)
        return {};
    CComPtr<Interface> spTyped;
    spField->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&spTyped));
    return spTyped;
}

std::vector<std::wstring> Strings(INodeObject* pNode, const wchar_t* pszName) {
    std::vector<std::wstring> strings;
    CComPtr<IMFStringObject> spField = Field<IMFStringObject>(pNode, pszName);
    LONG nCount = 0;
    if (!spField || FAILED(spField->get_Count(&nCount)))
        return strings;
    for (LONG i = 0; i < nCount; ++i) {
        CUniqueBstr bstrValue;
        // Elements whose read fails are skipped, so positions in the result can differ from the
        // field's; a null BSTR becomes an empty string, since SysStringLen of null is 0.
        if (SUCCEEDED(spField->get_Element(i, bstrValue.put())))
            strings.emplace_back(bstrValue.get() ? bstrValue.get() : L"",
                                 ::SysStringLen(bstrValue.get()));
    }
    return strings;
}

std::wstring String(INodeObject* pNode, const wchar_t* pszName) {
    CComPtr<ISFStringObject> spField = Field<ISFStringObject>(pNode, pszName);
    CUniqueBstr bstrValue;
    if (!spField || FAILED(spField->get_Value(bstrValue.put())) || !bstrValue)
        return {};
    return {bstrValue.get(), ::SysStringLen(bstrValue.get())};
}

AnchorLink ReadAnchor(INodeObject* pAnchor) {
    AnchorLink link;
    const std::vector<std::wstring> urls = Strings(pAnchor, L"url");
    if (!urls.empty())
        link.url = urls.front();
    link.description = String(pAnchor, L"description");
    for (const std::wstring& parameter : Strings(pAnchor, L"parameter")) {
        // Only the first "target=" parameter becomes the target: {"target=_blank", "a",
        // "target=x"} gives target "_blank" and parameter "a target=x".
        if (link.target.empty() && parameter.compare(0, kTargetPrefix.size(), kTargetPrefix) == 0) {
            link.target = parameter.substr(kTargetPrefix.size());
            continue;
        }
        link.parameter += (link.parameter.empty() ? L"" : L" ") + parameter;
    }
    return link;
}

} // namespace

std::optional<AnchorLink> AnchorOnPath(const std::vector<CComPtr<INodeObject>>& path,
                                       size_t nSensorLevel) {
    // From the Shape upwards, as far as the node that holds the TouchSensors: those beside the
    // Anchor's own children sense the pointer with it, those further down instead of it.
    const size_t nTop = nSensorLevel < path.size() ? nSensorLevel : 0;
    // Walks from the Shape, which is last, back down to index nTop inclusive, so the Anchor
    // nearest the Shape wins; an nSensorLevel at or past the path's size searches the whole path.
    for (size_t i = path.size(); i-- > nTop;) {
        if (path[i] && TypeName(path[i]) == L"Anchor")
            return ReadAnchor(path[i]);
    }
    return std::nullopt;
}

} // namespace standin
