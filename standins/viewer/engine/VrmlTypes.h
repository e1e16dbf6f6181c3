// VRML97 field types, field values and node types as the engine keeps them.
//
// A node type lists every member of its interface in one vector: fields, exposedFields,
// eventIns and eventOuts, each with its access kind. A node keeps one value per member, in the
// same order; an event's value is the last one it carried (zero until then).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ViewerInterfaces.h"
#include "atl/AtlComPtr.h"

namespace standin {

// How a field type's values are stored and exchanged.
enum class ValueKind { Bool, Int32, Float, Time, String, Node, Image };

struct FieldTypeInfo {
    VrmlFieldType type;
    const char* pszName;
    ValueKind kind;
    int nComponents; // floats per value: 3 for SFVec3f and MFColor, 4 for SFRotation
    bool bMulti;
};

const FieldTypeInfo& FieldTypeOf(VrmlFieldType type);
// Null when the name is no VRML97 field type.
const FieldTypeInfo* FindFieldType(std::string_view name);

// One field's value. Only the vector of the type's kind is used: floats (all components in a
// row), ints (SFBool as 0 or 1; SFImage as width, height, components, pixels), times,
// strings, nodes (none for an SFNode holding NULL).
struct FieldValue {
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<double> times;
    std::vector<std::wstring> strings;
    std::vector<CComPtr<INodeObject>> nodes;
};

// The value a field has when its declaration gives none: zeros, FALSE, "", NULL, empty lists.
FieldValue ZeroValue(const FieldTypeInfo& type);

// A field value as nodes hold it: shared between the nodes it was given to (a node type's
// default, a PROTO instance's value and the body members bound to it by IS) and replaced, never
// changed in place, when one of them stores another value.
using SharedFieldValue = std::shared_ptr<const FieldValue>;

// How a member of a node's interface is reached: a field is set only in the file, an
// exposedField also by events (set_name in, name_changed out), eventIns only receive and
// eventOuts only send.
enum class FieldAccess { Field, ExposedField, EventIn, EventOut };

const char* AccessName(FieldAccess access);

struct FieldDecl {
    std::string name; // as written in VRML text (UTF-8)
    std::wstring wideName;
    VrmlFieldType type;
    FieldValue defaultValue;
    FieldAccess access;

    bool TakesEvents() const {
        return access == FieldAccess::EventIn || access == FieldAccess::ExposedField;
    }
    bool SendsEvents() const {
        return access == FieldAccess::EventOut || access == FieldAccess::ExposedField;
    }
    bool HasValueInFile() const {
        return access == FieldAccess::Field || access == FieldAccess::ExposedField;
    }
};

// A node type: a standard one, a prototype, or one Script node with its own members. Lookups
// by name take constant time.
class NodeType {
public:
    std::string name;
    std::wstring wideName;
    std::vector<FieldDecl> fields; // grow it through AddField only
    // The standard type this is, or that a Script's own type was made from; null for a
    // prototype. What a node does is found through it, never through its name.
    const NodeType* pStandard = nullptr;

    NodeType() = default;
    explicit NodeType(std::string typeName);

    void AddField(FieldDecl decl);

    // The index of the member with exactly this name, or -1.
    int FindField(std::string_view fieldName) const;
    int FindField(std::wstring_view fieldName) const;
    // The member a ROUTE may send to under this name: an eventIn, or an exposedField by its
    // own name or as set_name. -1 when there is none.
    int FindEventIn(std::string_view eventName) const;
    // The member a ROUTE may read under this name: an eventOut, or an exposedField by its own
    // name or as name_changed. -1 when there is none.
    int FindEventOut(std::string_view eventName) const;

private:
    std::unordered_map<std::string, int> m_byName;
    std::unordered_map<std::wstring, int> m_byWideName;
};

using NodeTypePtr = std::shared_ptr<const NodeType>;

// UTF-8 to UTF-16; the text has been checked to be valid UTF-8 before.
std::wstring WidenUtf8(std::string_view text);
// A string value's text: UTF-8 when it is valid UTF-8, otherwise Latin-1, byte for character.
std::wstring WidenUtf8OrLatin1(std::string_view text);

} // namespace standin
