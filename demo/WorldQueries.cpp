/*
 * Finds a node by DEF name in an open world and does the small vector math the tour needs.
 * FindNamedNode tries each scene root in turn, and FindBelow searches depth first: a node's own
 * name, then the nodes in each SFNode or MFNode field, in field order. Rotate turns a vector by an
 * axis and angle. SameTurn and PixelOf build on Rotate: one compares two orientations, the other
 * projects a world point to a window pixel.
 */
#include "WorldQueries.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Deeper than any world the demo opens; a Script field that names a node around the Script
// would otherwise lead the search round in a circle.
constexpr int kMaxDepth = 64;

using NodeList = std::vector<CComPtr<INodeObject>>;

// The elements of an MFNode value: a VARIANT array of VT_UNKNOWN nodes.
void AppendArrayNodes(const VARIANT& value, NodeList& nodes) {
    LONG nLower = 0, nUpper = -1;
    VARIANT* pElements = nullptr;
    if (V_VT(&value) != (VT_ARRAY | VT_VARIANT) ||
        FAILED(::SafeArrayGetLBound(V_ARRAY(&value), 1, &nLower)) ||
        FAILED(::SafeArrayGetUBound(V_ARRAY(&value), 1, &nUpper)) ||
        FAILED(::SafeArrayAccessData(V_ARRAY(&value), reinterpret_cast<void**>(&pElements))))
        return;
    // The bounds are inclusive, so there are nUpper - nLower + 1 elements; the raw data is indexed
    // from 0 whatever the lower bound is.
    for (LONG i = 0; i <= nUpper - nLower; ++i) {
        // An element that is not a node is skipped, and the rest of the array is still read.
        if (V_VT(&pElements[i]) != VT_UNKNOWN)
            continue;
        if (CComQIPtr<INodeObject> spNode(V_UNKNOWN(&pElements[i])); spNode)
            nodes.push_back(spNode);
    }
    ::SafeArrayUnaccessData(V_ARRAY(&value));
}

// The nodes one field holds: none, one (SFNode) or several (MFNode).
void AppendFieldNodes(IFieldObject* pField, NodeList& nodes) {
    LONG nType = 0;
    if (FAILED(pField->get_Type(&nType)))
        return;
    // Fields of any other type hold no nodes and add nothing.
    if (nType == VRML_SFNODE) {
        CComQIPtr<ISFNodeObject> spValue(pField);
        CComPtr<INodeObject> spNode;
        if (spValue && SUCCEEDED(spValue->get_Value(&spNode)) && spNode)
            nodes.push_back(spNode);
    } else if (nType == VRML_MFNODE) {
        CComQIPtr<IVariantFieldObject> spValue(pField);
        CUniqueVariant value;
        if (spValue && SUCCEEDED(spValue->get_Value(value.put())))
            AppendArrayNodes(value, nodes);
    }
}

// A matching node is returned before anything below it is searched, so the first match in
// depth-first order wins.
CComPtr<INodeObject> FindBelow(INodeObject* pNode, const CString& strName, int nDepth) {
    CUniqueBstr name;
    if (SUCCEEDED(pNode->get_Name(name.put())) && name && strName == name.get())
        return pNode;
    CComPtr<IFieldsCollection> spFields;
    LONG nCount = 0;
    // At kMaxDepth a node's own name is still compared, but its fields are not followed.
    if (nDepth >= kMaxDepth || FAILED(pNode->get_Fields(&spFields)) || !spFields ||
        FAILED(spFields->get_Count(&nCount)))
        return nullptr;
    for (LONG i = 0; i < nCount; ++i) {
        // get_Item takes its index as a VARIANT; a VT_I4 value owns nothing, so it needs no
        // clearing.
        VARIANT varIndex;
        varIndex.vt = VT_I4;
        varIndex.lVal = i;
        CComPtr<IFieldObject> spField;
        NodeList nodes;
        if (SUCCEEDED(spFields->get_Item(&varIndex, &spField)) && spField)
            AppendFieldNodes(spField, nodes);
        for (const CComPtr<INodeObject>& spChild : nodes)
            if (CComPtr<INodeObject> spFound = FindBelow(spChild, strName, nDepth + 1))
                return spFound;
    }
    return nullptr;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

CComPtr<INodeObject> FindNamedNode(INodesCollection* pScene, const CString& strName) {
    LONG nCount = 0;
    if (!pScene || FAILED(pScene->get_Count(&nCount)))
        return nullptr;
    for (LONG i = 0; i < nCount; ++i) {
        CComPtr<INodeObject> spRoot;
        if (SUCCEEDED(pScene->get_Item(i, &spRoot)) && spRoot)
            if (CComPtr<INodeObject> spFound = FindBelow(spRoot, strName, 0))
                return spFound;
    }
    return nullptr;
}

bool ReadVariantField(CVelmoraBase& host, INodeObject* pNode, const CString& strField,
                      CUniqueVariant& value) {
    // When the field does not offer IVariantFieldObject, the query yields null and the read
    // returns false.
    const CComQIPtr<IVariantFieldObject> spValue(host.GetFieldObject(pNode, strField).p);
    return spValue && SUCCEEDED(spValue->get_Value(value.put()));
}

Vec3 Rotate(const Rotation& rotation, const Vec3& v) {
    Vec3 axis{rotation[0], rotation[1], rotation[2]};
    const float fLength = std::sqrt(Dot(axis, axis));
    // An axis of zero length gives no direction, so the vector comes back unturned.
    if (fLength == 0)
        return v;
    for (float& c : axis)
        c /= fLength;
    // Rodrigues: v cos a + (k x v) sin a + k (k . v)(1 - cos a).
    const float c = std::cos(rotation[3]), s = std::sin(rotation[3]);
    const Vec3 kv = Cross(axis, v);
    const float fAlong = Dot(axis, v) * (1 - c);
    return {v[0] * c + kv[0] * s + axis[0] * fAlong, v[1] * c + kv[1] * s + axis[1] * fAlong,
            v[2] * c + kv[2] * s + axis[2] * fAlong};
}

bool SameTurn(const Rotation& a, const Rotation& b, float fTolerance) {
    // Two non-parallel vectors fix a rotation. So (0,1,0,π) and (0,-1,0,π), which are the same
    // turn, compare equal.
    for (const Vec3& v : {Vec3{0, 0, -1}, Vec3{0, 1, 0}}) {
        const Vec3 va = Rotate(a, v), vb = Rotate(b, v);
        for (int i = 0; i < 3; ++i)
            if (std::fabs(va[i] - vb[i]) > fTolerance)
                return false;
    }
    return true;
}

POINT PixelOf(const Vec3& point, const Vec3& eye, const Rotation& orientation, float fFieldOfView,
              SIZE window) {
    // The point in the camera's frame: the camera looks down -Z with +Y up.
    const Rotation inverse{orientation[0], orientation[1], orientation[2], -orientation[3]};
    const Vec3 p = Rotate(inverse, {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]});
    // With a 1000x700 window and a field of view of 0.785 radians, this gives 350 / tan(0.393) ≈
    // 845 pixels per unit.
    const float fPixels = static_cast<float>(std::min(window.cx, window.cy)) / 2 /
                          std::tan(fFieldOfView / 2); // per unit at distance 1
    // The depth is kept at 1e-6 or more, so a point at or behind the eye never divides by zero.
    const float fDepth = std::max(-p[2], 1e-6f);
    // Window y grows downward while camera +Y is up, so the y offset is subtracted.
    return {std::lround(static_cast<float>(window.cx) / 2 + p[0] / fDepth * fPixels),
            std::lround(static_cast<float>(window.cy) / 2 - p[1] / fDepth * fPixels)};
}
