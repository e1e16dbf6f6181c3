// The ECMAScript that every script's heap runs first: the VRML field object types.
#pragma once

namespace standin {

// A function expression of (global, native): it defines SFVec2f, SFVec3f, SFColor,
// SFRotation, SFImage, SFNode and the MF types on global and returns the function that wraps
// a node object (the engine's SFNode target) in its field-reading proxy.
extern const char kScriptPrelude[];

} // namespace standin
