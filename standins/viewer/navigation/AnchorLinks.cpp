/*
 * Finds the Anchor that takes a click on a picked Shape and reads its fields through the COM field
 * interfaces. AnchorOnPath walks the path from the Shape upward, checking each node's type name
 * and scanning each group's children for an enabled TouchSensor. The helpers look a field up by
 * name in the node's fields collection and query the wanted field interface. A failed call
 * anywhere gives an empty result or a default, never an error, so a malformed node contributes
 * nothing.
 */
#include "AnchorLinks.h"

#include <string_view>

#include "atl/AtlResource.h"

namespace standin {

namespace {

constexpr std::wstring_view kTargetPrefix = L"target=";

// Empty for a null node or a failed or null BSTR; the length comes from SysStringLen, so embedded
// nulls are kept.
std::wstring TypeName(INodeObject* pNode) {
    CUniqueBstr bstrType;
    if (!pNode || FAILED(pNode->get_TypeName(bstrType.put())) || !bstrType)
        return {};
    return {bstrType.get(), ::SysStringLen(bstrType.get())};
}

// Null when the collection, the item lookup or the interface query fails; the variant owns the
// name BSTR, and a failed allocation returns null before any lookup.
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
    // Elements that fail to read are skipped, so the result may have fewer entries than Count; a
    // null BSTR reads as an empty string.
    for (LONG i = 0; i < nCount; ++i) {
        CUniqueBstr bstrValue;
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

// An SFBool read through its variant; the default when it cannot be read.
bool Bool(INodeObject* pNode, const wchar_t* pszName, bool bDefault) {
    CComPtr<IVariantFieldObject> spField = Field<IVariantFieldObject>(pNode, pszName);
    CUniqueVariant varValue;
    if (!spField || FAILED(spField->get_Value(&varValue)) || V_VT(&varValue) != VT_BOOL)
        return bDefault;
    return V_BOOL(&varValue) != VARIANT_FALSE;
}

// Only a VT_UNKNOWN safe array counts as children, and elements that fail to read or are not nodes
// are skipped. A TouchSensor whose enabled field cannot be read counts as enabled.
bool HoldsEnabledTouchSensor(INodeObject* pGroup) {
    CComPtr<IVariantFieldObject> spChildren = Field<IVariantFieldObject>(pGroup, L"children");
    CUniqueVariant varChildren;
    if (!spChildren || FAILED(spChildren->get_Value(&varChildren)) ||
        V_VT(&varChildren) != (VT_ARRAY | VT_UNKNOWN) || !V_ARRAY(&varChildren))
        return false;
    SAFEARRAY* psa = V_ARRAY(&varChildren);
    LONG nLower = 0, nUpper = -1;
    if (FAILED(::SafeArrayGetLBound(psa, 1, &nLower)) ||
        FAILED(::SafeArrayGetUBound(psa, 1, &nUpper)))
        return false;
    for (LONG i = nLower; i <= nUpper; ++i) {
        CComPtr<IUnknown> spChild;
        if (FAILED(::SafeArrayGetElement(psa, &i, &spChild)) || !spChild)
            continue;
        CComPtr<INodeObject> spNode;
        if (SUCCEEDED(
                spChild->QueryInterface(IID_INodeObject, reinterpret_cast<void**>(&spNode))) &&
            TypeName(spNode) == L"TouchSensor" && Bool(spNode, L"enabled", true))
            return true;
    }
    return false;
}

AnchorLink ReadAnchor(INodeObject* pAnchor) {
    AnchorLink link;
    const std::vector<std::wstring> urls = Strings(pAnchor, L"url");
    if (!urls.empty())
        link.url = urls.front();
    link.description = String(pAnchor, L"description");
    // Only the first "target=" parameter sets the target. For example, {"target=_blank", "a=1",
    // "target=x", "b"} gives target "_blank" and parameter "a=1 target=x b".
    for (const std::wstring& parameter : Strings(pAnchor, L"parameter")) {
        if (link.target.empty() && parameter.compare(0, kTargetPrefix.size(), kTargetPrefix) == 0) {
            link.target = parameter.substr(kTargetPrefix.size());
            continue;
        }
        link.parameter += (link.parameter.empty() ? L"" : L" ") + parameter;
    }
    return link;
}

} // namespace

std::optional<AnchorLink> AnchorOnPath(const std::vector<CComPtr<INodeObject>>& path) {
    // From the Shape upwards: the first group that senses the pointer takes the click.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        INodeObject* pNode = *it;
        if (!pNode)
            continue;
        if (TypeName(pNode) == L"Anchor")
            return ReadAnchor(pNode);
        // An enabled sensor nearer than any Anchor ends the search with nothing, even when an
        // Anchor lies further up the path.
        if (HoldsEnabledTouchSensor(pNode))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace standin
