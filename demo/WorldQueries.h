// What the tour asks of an open world through the viewer's public interfaces: a node found by
// its DEF name, a field of a type that the library has no operator for, and where a point of
// the world shows in the viewer's window.
#pragma once

#include <array>

#include "VelmoraBase.h"
#include "atl/AtlResource.h"

using Vec3 = std::array<float, 3>;
// An SFRotation: axis x, y, z and the angle in radians.
using Rotation = std::array<float, 4>;

// The first node named strName that the scene's roots reach through their node fields
// (children, choice, geometry and the others); empty when there is none.
CComPtr<INodeObject> FindNamedNode(INodesCollection* pScene, const CString& strName);

// A field's value as a VARIANT, for the types that offer only IVariantFieldObject (SFInt32,
// SFBool, SFFloat, the MF types other than MFString).
bool ReadVariantField(CVelmoraBase& host, INodeObject* pNode, const CString& strField,
                      CUniqueVariant& value);

// v turned by the rotation.
Vec3 Rotate(const Rotation& rotation, const Vec3& v);

// True when the two rotations turn the line of view and the up direction alike, within
// fTolerance (an axis and angle have more than one spelling).
bool SameTurn(const Rotation& a, const Rotation& b, float fTolerance);

// The pixel where a point of the world shows in a viewer window of the given size, seen from
// a camera at eye with that orientation and field of view across the window's smaller side.
POINT PixelOf(const Vec3& point, const Vec3& eye, const Rotation& orientation, float fFieldOfView,
              SIZE window);
