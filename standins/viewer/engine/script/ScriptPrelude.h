// The ECMAScript that a script's realm runs when it first needs them: the VRML field object
// types.
#pragma once

#include <string>

#include "duktape.h"

#include "ScriptValues.h"

namespace standin {

// A function expression of (global, native): it defines SFVec2f, SFVec3f, SFColor,
// SFRotation, SFImage, SFNode and the MF types on global and returns {node, types}: the
// function that wraps a node object (the engine's SFNode target) in its field-reading proxy,
// and the constructors by type name.
extern const char kScriptPrelude[];

// The prelude compiled once per process, as bytecode for duk_load_function: each realm loads it
// rather than compile it again. Empty when it could not be compiled.
const std::string& PreludeBytecode();

// Most scripts use few field object types or none, and the prelude costs a realm more memory
// than anything else: until it runs, the global names of the types are placeholders, and the
// prelude runs (with pNatives as its native helpers) when the script reads or assigns one of
// them, or when the engine hands the script a field object or a node (EnsurePrelude).
void DeferPrelude(duk_context* pContext, ScriptObjects& objects,
                  const duk_function_list_entry* pNatives);
void EnsurePrelude(duk_context* pContext, ScriptObjects& objects);

} // namespace standin
