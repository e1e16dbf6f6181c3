// The ECMAScript that every script's heap runs first: the VRML field object types.
#pragma once

#include <string>

namespace standin {

// A function expression of (global, native): it defines SFVec2f, SFVec3f, SFColor,
// SFRotation, SFImage, SFNode and the MF types on global and returns the function that wraps
// a node object (the engine's SFNode target) in its field-reading proxy.
extern const char kScriptPrelude[];

// The prelude compiled once per process, as bytecode for duk_load_function: each heap loads it
// rather than compile it again. Empty when it could not be compiled.
const std::string& PreludeBytecode();

} // namespace standin
