/*
 * Converts field values between the engine's FieldValue and values on a Duktape stack, and counts
 * the engine nodes a realm's scripts hold. Pushing builds arrays and objects whose prototypes come
 * from the prelude. PrepareValueTypes records those prototypes in ScriptObjects, and every push
 * ensures the prelude has run before looking them up. Reading goes the other way and throws a
 * script TypeError or RangeError on a wrong shape. PushNode wraps a NodeObject in a target object
 * that carries hidden pointers to the node and to its ScriptObjects, then passes it through the
 * prelude's wrapper. The target's finalizer later drops the hold, and ScriptObjects keeps one
 * reference per distinct node until ReleaseDropped.
 */
#include "ScriptValues.h"

#include <algorithm>
#include <cstdarg>
#include <utility>

#include "engine/NodeObject.h"
#include "ScriptPrelude.h"
#include "ScriptSource.h"

namespace standin {

namespace {

// Hidden symbol keys are not reachable through ordinary script property names, so a script does
// not see these pointers as properties.
#define VELMORA_HIDDEN(name) DUK_HIDDEN_SYMBOL(name)
constexpr const char* kNodeKey = VELMORA_HIDDEN("node");
constexpr const char* kObjectsKey = VELMORA_HIDDEN("objects");
constexpr const char* kTypesKey = VELMORA_HIDDEN("types");
#undef VELMORA_HIDDEN

// The most elements a script's list may hand back: lengthening an array costs the script
// nothing, reading its elements costs the engine.
constexpr duk_size_t kMaxElements = 1 << 20;

// The single-valued type of an MF type's elements (an SF type is its own).
const FieldTypeInfo& ElementType(const FieldTypeInfo& type) {
    // Each MF type maps to its SF element type; a type not listed, such as any SF type or SFImage,
    // stands for itself.
    static constexpr std::pair<VrmlFieldType, VrmlFieldType> kElements[] = {
        {VRML_MFCOLOR, VRML_SFCOLOR},       {VRML_MFFLOAT, VRML_SFFLOAT},
        {VRML_MFINT32, VRML_SFINT32},       {VRML_MFNODE, VRML_SFNODE},
        {VRML_MFROTATION, VRML_SFROTATION}, {VRML_MFSTRING, VRML_SFSTRING},
        {VRML_MFTIME, VRML_SFTIME},         {VRML_MFVEC2F, VRML_SFVEC2F},
        {VRML_MFVEC3F, VRML_SFVEC3F},
    };
    for (const auto& element : kElements)
        if (element.first == type.type)
            return FieldTypeOf(element.second);
    return type;
}

// Float kinds keep nComponents floats per element, so an MFVec3f with 9 floats counts 3; an image
// is one element whatever its size.
size_t CountOf(const FieldTypeInfo& type, const FieldValue& value) {
    switch (type.kind) {
    case ValueKind::Bool:
    case ValueKind::Int32:
        return value.ints.size();
    case ValueKind::Float:
        return value.floats.size() / static_cast<size_t>(type.nComponents);
    case ValueKind::Time:
        return value.times.size();
    case ValueKind::String:
        return value.strings.size();
    case ValueKind::Node:
        return value.nodes.size();
    case ValueKind::Image:
        return 1;
    }
    return 0;
}

// The prelude must run before Prototype is asked, because prototypes are recorded only when it
// runs. The new object is left on top.
void PushWithPrototype(duk_context* pContext, ScriptObjects& objects, VrmlFieldType type,
                       bool bArray) {
    EnsurePrelude(pContext, objects);
    if (bArray)
        duk_push_array(pContext);
    else
        duk_push_object(pContext);
    duk_push_heapptr(pContext, objects.Prototype(type));
    duk_set_prototype(pContext, -2);
}

void PushInts(duk_context* pContext, ScriptObjects& objects, const int32_t* pInts, size_t nCount) {
    PushWithPrototype(pContext, objects, VRML_MFINT32, true);
    for (size_t i = 0; i < nCount; ++i) {
        duk_push_int(pContext, pInts[i]);
        duk_put_prop_index(pContext, -2, static_cast<duk_uarridx_t>(i));
    }
}

// An image's ints are x, y and comp followed by the pixels: {2, 1, 1, 7, 9} gives x 2, y 1, comp 1
// and a pixel array [7, 9]. A missing header int reads as 0.
void PushImage(duk_context* pContext, ScriptObjects& objects, const FieldValue& value) {
    PushWithPrototype(pContext, objects, VRML_SFIMAGE, false);
    const auto& ints = value.ints;
    const char* pszNames[] = {"x", "y", "comp"};
    for (size_t i = 0; i < 3; ++i) {
        duk_push_int(pContext, i < ints.size() ? ints[i] : 0);
        duk_put_prop_string(pContext, -2, pszNames[i]);
    }
    // The min keeps the start pointer within the ints when there are fewer than three.
    PushInts(pContext, objects, ints.data() + std::min<size_t>(3, ints.size()),
             ints.size() > 3 ? ints.size() - 3 : 0);
    duk_put_prop_string(pContext, -2, "array");
}

// Element i of a value of the single-valued type (an MF type's element type).
void PushElement(duk_context* pContext, ScriptObjects& objects, const FieldTypeInfo& type,
                 const FieldValue& value, size_t i) {
    // An index past the stored values pushes the type's zero (false, 0, 0.0, "" or null) instead
    // of reading out of range.
    switch (type.kind) {
    case ValueKind::Bool:
        duk_push_boolean(pContext, i < value.ints.size() && value.ints[i] != 0);
        return;
    case ValueKind::Int32:
        duk_push_int(pContext, i < value.ints.size() ? value.ints[i] : 0);
        return;
    case ValueKind::Time:
        duk_push_number(pContext, i < value.times.size() ? value.times[i] : 0.0);
        return;
    case ValueKind::String: {
        const std::string text = i < value.strings.size() ? ScriptText(value.strings[i]) : "";
        duk_push_lstring(pContext, text.data(), text.size());
        return;
    }
    case ValueKind::Node:
        PushNode(pContext, objects,
                 i < value.nodes.size() ? AsStandinNode(value.nodes[i]) : nullptr);
        return;
    // The index is ignored: the whole value is one image.
    case ValueKind::Image:
        PushImage(pContext, objects, value);
        return;
    case ValueKind::Float:
        break;
    }
    // Element i takes nComponents floats starting at i * nComponents; for SFVec3f, i = 2 reads
    // floats 6, 7 and 8.
    const size_t nComponents = static_cast<size_t>(type.nComponents);
    const size_t nFirst = i * nComponents;
    const auto component = [&](size_t c) {
        return nFirst + c < value.floats.size() ? value.floats[nFirst + c] : 0.0f;
    };
    // A one-component type is a plain number; wider ones become indexed objects with the type's
    // prototype.
    if (nComponents == 1) {
        duk_push_number(pContext, component(0));
        return;
    }
    PushWithPrototype(pContext, objects, type.type, false);
    for (size_t c = 0; c < nComponents; ++c) {
        duk_push_number(pContext, component(c));
        duk_put_prop_index(pContext, -2, static_cast<duk_uarridx_t>(c));
    }
}

// Runs in the heap's own thread, whichever realm the object is of: the object names its table.
duk_ret_t FinalizeNode(duk_context* pContext) {
    // The pointers are the ones PushNode stored. Drop only lowers the count, and the node's
    // Release waits for ReleaseDropped.
    duk_get_prop_string(pContext, 0, kNodeKey);
    auto* pNode = static_cast<NodeObject*>(duk_get_pointer(pContext, -1));
    duk_get_prop_string(pContext, 0, kObjectsKey);
    auto* pObjects = static_cast<ScriptObjects*>(duk_get_pointer(pContext, -1));
    if (pNode && pObjects)
        pObjects->Drop(pNode);
    return 0;
}

// The throw does not return, so callers stop reading at this point.
void Expected(duk_context* pContext, const FieldTypeInfo& type) {
    ThrowScriptError(pContext, DUK_ERR_TYPE_ERROR, "%s expected", type.pszName);
}

// Converts a copy, because duk_to_number replaces the value in place, and the script's own value
// must stay as it is.
double NumberAt(duk_context* pContext, duk_idx_t nIndex) {
    duk_dup(pContext, nIndex);
    const double number = duk_to_number(pContext, -1);
    duk_pop(pContext);
    return number;
}

// Appends the single-valued value at nIndex; an element left undefined (a list made longer)
// reads as the type's zero.
void ReadElement(duk_context* pContext, duk_idx_t nIndex, const FieldTypeInfo& type,
                 FieldValue& value) {
    // Tested before anything is pushed, while nIndex still names the script's value.
    const bool bUndefined = duk_is_undefined(pContext, nIndex);
    switch (type.kind) {
    case ValueKind::Bool:
        duk_dup(pContext, nIndex);
        value.ints.push_back(duk_to_boolean(pContext, -1) ? 1 : 0);
        duk_pop(pContext);
        return;
    case ValueKind::Int32: {
        duk_dup(pContext, nIndex);
        value.ints.push_back(duk_to_int32(pContext, -1));
        duk_pop(pContext);
        return;
    }
    case ValueKind::Time:
        value.times.push_back(NumberAt(pContext, nIndex));
        return;
    case ValueKind::String: {
        if (bUndefined) {
            value.strings.emplace_back();
            return;
        }
        duk_dup(pContext, nIndex);
        duk_size_t nBytes = 0;
        const char* pText = duk_to_lstring(pContext, -1, &nBytes);
        value.strings.push_back(WideScriptText(pText, nBytes));
        duk_pop(pContext);
        return;
    }
    // Undefined and null add no node, so [n, null] reads as a list of one. Any object without a
    // node pointer is a TypeError.
    case ValueKind::Node: {
        if (bUndefined || duk_is_null(pContext, nIndex))
            return;
        NodeObject* pNode = NodeOf(pContext, nIndex);
        if (!pNode)
            Expected(pContext, type);
        value.nodes.emplace_back(pNode);
        return;
    }
    // Missing x, y or comp read as 0 through ToInt32. The array goes through ReadValue as MFInt32,
    // so a single number there counts as a one-pixel list.
    case ValueKind::Image: {
        if (!duk_is_object(pContext, nIndex))
            Expected(pContext, type);
        for (const char* pszName : {"x", "y", "comp"}) {
            duk_get_prop_string(pContext, nIndex, pszName);
            value.ints.push_back(duk_to_int32(pContext, -1));
            duk_pop(pContext);
        }
        duk_get_prop_string(pContext, nIndex, "array");
        const FieldValue pixels =
            ReadValue(pContext, duk_get_top_index(pContext), FieldTypeOf(VRML_MFINT32));
        value.ints.insert(value.ints.end(), pixels.ints.begin(), pixels.ints.end());
        duk_pop(pContext);
        return;
    }
    case ValueKind::Float:
        break;
    }
    if (type.nComponents == 1) {
        value.floats.push_back(bUndefined ? 0.0f : static_cast<float>(NumberAt(pContext, nIndex)));
        return;
    }
    // An undefined vector, as in a lengthened list, appends nComponents zeros so later elements
    // keep their offsets.
    if (bUndefined) {
        value.floats.insert(value.floats.end(), static_cast<size_t>(type.nComponents), 0.0f);
        return;
    }
    if (!duk_is_object(pContext, nIndex))
        Expected(pContext, type);
    for (int c = 0; c < type.nComponents; ++c) {
        duk_get_prop_index(pContext, nIndex, static_cast<duk_uarridx_t>(c));
        value.floats.push_back(static_cast<float>(duk_to_number(pContext, -1)));
        duk_pop(pContext);
    }
}

} // namespace

ScriptObjects::~ScriptObjects() {
    ReleaseAll();
}

// Every held node is released once, whatever its count. The map is emptied first, so a Drop made
// during these releases finds nothing to lower.
void ScriptObjects::ReleaseAll() {
    for (const auto& entry : std::exchange(m_counts, {}))
        m_dropped.push_back(entry.first);
    ReleaseDropped();
}

// One AddRef per distinct node: pushing the same node twice makes the count 2 but adds one
// reference.
void ScriptObjects::Hold(NodeObject* pNode) {
    size_t& nCount = m_counts[pNode];
    if (nCount++ == 0)
        pNode->AddRef();
}

// A node not in the map is ignored, for instance after ReleaseAll. At zero the node is queued, not
// released here.
void ScriptObjects::Drop(NodeObject* pNode) {
    const auto it = m_counts.find(pNode);
    if (it == m_counts.end())
        return;
    if (--it->second == 0) {
        m_counts.erase(it);
        m_dropped.push_back(pNode);
    }
}

void ScriptObjects::ReleaseDropped() {
    // A release may end a node whose own script lets go of further nodes: take them in turns.
    while (!m_dropped.empty()) {
        NodeObject* pNode = m_dropped.back();
        m_dropped.pop_back();
        pNode->Release();
    }
}

// The loop's index -4 is the keeping array (stash, array, types, constructor, prototype). A type
// missing from "types" leaves its slot unchanged. Every prototype and the wrapper are put in the
// array under the hidden key in the global stash, which keeps their heap pointers reachable.
void PrepareValueTypes(duk_context* pContext, duk_idx_t nPrelude, ScriptObjects& objects) {
    nPrelude = duk_require_normalize_index(pContext, nPrelude);
    duk_push_global_stash(pContext);
    duk_push_array(pContext); // keeps what the engine uses alive, whatever the script does
    duk_uarridx_t nKept = 0;
    duk_get_prop_string(pContext, nPrelude, "types");
    for (int nType = VRML_SFBOOL; nType <= VRML_MFVEC3F; ++nType) {
        const FieldTypeInfo& type = FieldTypeOf(static_cast<VrmlFieldType>(nType));
        if (!duk_get_prop_string(pContext, -1, type.pszName)) {
            duk_pop(pContext);
            continue;
        }
        duk_get_prop_string(pContext, -1, "prototype");
        objects.m_prototypes[nType] = duk_get_heapptr(pContext, -1);
        duk_put_prop_index(pContext, -4, nKept++);
        duk_pop(pContext);
    }
    duk_pop(pContext);
    duk_get_prop_string(pContext, nPrelude, "node");
    objects.m_pWrapper = duk_get_heapptr(pContext, -1);
    duk_put_prop_index(pContext, -2, nKept);
    duk_put_prop_string(pContext, -2, kTypesKey);
    duk_pop(pContext);
}

// The wrapper function is pushed first and the target after it. The count is raised before
// duk_call, and the call replaces both with whatever the wrapper returns.
void PushNode(duk_context* pContext, ScriptObjects& objects, NodeObject* pNode) {
    if (!pNode || objects.Forbidden(pNode)) {
        duk_push_null(pContext);
        return;
    }
    EnsurePrelude(pContext, objects);
    duk_push_heapptr(pContext, objects.Wrapper());
    PushWithPrototype(pContext, objects, VRML_SFNODE, false);
    duk_push_pointer(pContext, pNode);
    duk_put_prop_string(pContext, -2, kNodeKey);
    duk_push_pointer(pContext, &objects);
    duk_put_prop_string(pContext, -2, kObjectsKey);
    duk_push_c_function(pContext, FinalizeNode, 1);
    duk_set_finalizer(pContext, -2);
    objects.Hold(pNode);
    duk_call(pContext, 1);
}

void PushValue(duk_context* pContext, ScriptObjects& objects, const FieldTypeInfo& type,
               const FieldValue& value) {
    const FieldTypeInfo& element = ElementType(type);
    if (!type.bMulti) {
        PushElement(pContext, objects, element, value, 0);
        return;
    }
    // MF values become arrays carrying the MF type's prototype, one property per element that
    // CountOf finds.
    PushWithPrototype(pContext, objects, type.type, true);
    const size_t nCount = CountOf(element, value);
    for (size_t i = 0; i < nCount; ++i) {
        PushElement(pContext, objects, element, value, i);
        duk_put_prop_index(pContext, -2, static_cast<duk_uarridx_t>(i));
    }
}

FieldValue ReadValue(duk_context* pContext, duk_idx_t nIndex, const FieldTypeInfo& type) {
    // Normalised so that the pushes made while reading do not shift a relative index.
    nIndex = duk_require_normalize_index(pContext, nIndex);
    FieldValue value;
    const FieldTypeInfo& element = ElementType(type);
    if (!type.bMulti) {
        ReadElement(pContext, nIndex, element, value);
        return value;
    }
    // Null or undefined for a list reads as an empty list.
    if (duk_is_null_or_undefined(pContext, nIndex))
        return value;
    // A primitive, a node wrapper or an object without length counts as a single element.
    if (!duk_is_object(pContext, nIndex) || NodeOf(pContext, nIndex) ||
        !duk_has_prop_string(pContext, nIndex, "length")) {
        ReadElement(pContext, nIndex, element, value); // one value stands for a list of one
        return value;
    }
    const duk_size_t nLength = duk_get_length(pContext, nIndex);
    // The length is checked before any element is read, so an array only made longer cannot make
    // the engine read a million elements.
    if (nLength > kMaxElements)
        ThrowScriptError(pContext, DUK_ERR_RANGE_ERROR, "%s of more than %lu elements",
                         type.pszName, static_cast<unsigned long>(kMaxElements));
    for (duk_size_t i = 0; i < nLength; ++i) {
        duk_get_prop_index(pContext, nIndex, static_cast<duk_uarridx_t>(i));
        ReadElement(pContext, duk_get_top_index(pContext), element, value);
        duk_pop(pContext);
    }
    return value;
}

// duk_get_pointer gives null for anything that is not a pointer, so an object without the hidden
// key yields null.
NodeObject* NodeOf(duk_context* pContext, duk_idx_t nIndex) {
    if (!duk_is_object(pContext, nIndex))
        return nullptr;
    duk_get_prop_string(pContext, nIndex, kNodeKey);
    auto* pNode = static_cast<NodeObject*>(duk_get_pointer(pContext, -1));
    duk_pop(pContext);
    return pNode;
}

// Only the storage vectors are compared; the type is not, and two values match when every vector
// is equal.
bool SameValue(const FieldValue& a, const FieldValue& b) {
    return a.floats == b.floats && a.ints == b.ints && a.times == b.times &&
           a.strings == b.strings && a.nodes == b.nodes;
}

void ThrowScriptError(duk_context* pContext, duk_errcode_t nType, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    // No file and line of ours: the error's line is that of the script's code.
    duk_error_va_raw(pContext, nType, nullptr, 0, pszFormat, args);
    va_end(args);
}

} // namespace standin
