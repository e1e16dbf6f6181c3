// Field values as a script sees them, and back: SFBool, SFInt32, SFFloat, SFTime and SFString
// as ECMAScript primitives; the other types as the field objects of the script prelude (vectors,
// colours and rotations indexed by component, MF types as arrays of their elements, SFImage
// with x, y, comp and array); nodes as proxies of a target object that names the node.
#pragma once

#include <unordered_map>
#include <vector>

#include "duktape.h"

#include "engine/VrmlTypes.h"

namespace standin {

class NodeObject;

// What one realm's value objects need on the engine's side: the prototypes of the field object
// types, the node wrapper, and the nodes its node objects name. Each such node is held while an
// object of the heap names it; objects the collector finalizes let go of theirs after the call
// into the heap, never in the middle of it, and whatever is left goes with the table.
class ScriptObjects {
public:
    ScriptObjects() = default;
    ScriptObjects(const ScriptObjects&) = delete;
    ScriptObjects& operator=(const ScriptObjects&) = delete;
    ~ScriptObjects();

    // A node that must not be held any more (it is being destroyed): it reads as NULL.
    void Forbid(const NodeObject* pNode) noexcept { m_pForbidden = pNode; }
    void Hold(NodeObject* pNode);
    void Drop(NodeObject* pNode);
    void ReleaseDropped();
    // Lets go of every node, as when the heap is gone.
    void ReleaseAll();
    bool Forbidden(const NodeObject* pNode) const noexcept { return pNode == m_pForbidden; }

    void* Prototype(VrmlFieldType type) const noexcept { return m_prototypes[type]; }
    // Null until the prelude ran.
    void* Wrapper() const noexcept { return m_pWrapper; }

private:
    friend void PrepareValueTypes(duk_context* pContext, duk_idx_t nPrelude,
                                  ScriptObjects& objects);
    friend void DeferPrelude(duk_context* pContext, ScriptObjects& objects,
                             const duk_function_list_entry* pNatives);
    friend void EnsurePrelude(duk_context* pContext, ScriptObjects& objects);

    void* m_prototypes[VRML_MFVEC3F + 1] = {};
    void* m_pWrapper = nullptr;
    const duk_function_list_entry* m_pNatives = nullptr; // the prelude's native helpers
    std::unordered_map<NodeObject*, size_t> m_counts;
    std::vector<NodeObject*> m_dropped;
    const NodeObject* m_pForbidden = nullptr;
};

// Sets up a realm whose prelude ran (its result on the stack at nPrelude): the prototypes of the
// field object types and the node wrapper are kept in its stash.
void PrepareValueTypes(duk_context* pContext, duk_idx_t nPrelude, ScriptObjects& objects);

void PushValue(duk_context* pContext, ScriptObjects& objects, const FieldTypeInfo& type,
               const FieldValue& value);
void PushNode(duk_context* pContext, ScriptObjects& objects, NodeObject* pNode);
// The value at nIndex as a value of this type; a TypeError in the script when it is none.
FieldValue ReadValue(duk_context* pContext, duk_idx_t nIndex, const FieldTypeInfo& type);
// The engine's node behind a node object at nIndex, or null for anything else.
NodeObject* NodeOf(duk_context* pContext, duk_idx_t nIndex);

bool SameValue(const FieldValue& a, const FieldValue& b);

// Throws an error of this type (DUK_ERR_TYPE_ERROR, ...) into the script, blamed on the line of
// the script that called the engine rather than on the engine's own code.
void ThrowScriptError(duk_context* pContext, duk_errcode_t nType, const char* pszFormat, ...);

} // namespace standin
