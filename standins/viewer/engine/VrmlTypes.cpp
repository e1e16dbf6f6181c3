/*
 * Describes the VRML97 field types in one table and looks up a node type's members by name.
 * FieldTypeOf indexes the table by type code, and FindFieldType searches it by spelling. ZeroValue
 * builds a type's empty value from its kind and component count. NodeType keeps its member vector
 * and two name-to-index maps in step through AddField. The event lookups then build on FindField
 * and add the exposedField spellings set_name and name_changed. The two widening functions turn
 * VRML text bytes into UTF-16.
 */
#include "VrmlTypes.h"

#include <algorithm>

namespace standin {

namespace {

// In the order of the VrmlFieldType codes, starting at 1.
constexpr FieldTypeInfo kFieldTypes[] = {
    {VRML_SFBOOL, "SFBool", ValueKind::Bool, 1, false},
    {VRML_SFCOLOR, "SFColor", ValueKind::Float, 3, false},
    {VRML_SFFLOAT, "SFFloat", ValueKind::Float, 1, false},
    {VRML_SFIMAGE, "SFImage", ValueKind::Image, 1, false},
    {VRML_SFINT32, "SFInt32", ValueKind::Int32, 1, false},
    {VRML_SFNODE, "SFNode", ValueKind::Node, 1, false},
    {VRML_SFROTATION, "SFRotation", ValueKind::Float, 4, false},
    {VRML_SFSTRING, "SFString", ValueKind::String, 1, false},
    {VRML_SFTIME, "SFTime", ValueKind::Time, 1, false},
    {VRML_SFVEC2F, "SFVec2f", ValueKind::Float, 2, false},
    {VRML_SFVEC3F, "SFVec3f", ValueKind::Float, 3, false},
    {VRML_MFCOLOR, "MFColor", ValueKind::Float, 3, true},
    {VRML_MFFLOAT, "MFFloat", ValueKind::Float, 1, true},
    {VRML_MFINT32, "MFInt32", ValueKind::Int32, 1, true},
    {VRML_MFNODE, "MFNode", ValueKind::Node, 1, true},
    {VRML_MFROTATION, "MFRotation", ValueKind::Float, 4, true},
    {VRML_MFSTRING, "MFString", ValueKind::String, 1, true},
    {VRML_MFTIME, "MFTime", ValueKind::Time, 1, true},
    {VRML_MFVEC2F, "MFVec2f", ValueKind::Float, 2, true},
    {VRML_MFVEC3F, "MFVec3f", ValueKind::Float, 3, true},
};

constexpr std::string_view kSetPrefix = "set_";
constexpr std::string_view kChangedSuffix = "_changed";

// Builds a key of the map's own key type from the view, because the maps' find takes only that
// type; returns -1 when the name is absent.
template <class Map, class Name> int Lookup(const Map& map, Name name) {
    const auto it = map.find(typename Map::key_type(name));
    return it == map.end() ? -1 : it->second;
}

} // namespace

const FieldTypeInfo& FieldTypeOf(VrmlFieldType type) {
    // The table's order matches the code order, so the code minus VRML_SFBOOL is the index:
    // VRML_SFCOLOR, one code past VRML_SFBOOL, gives entry 1. The type must be one of the listed
    // codes.
    return kFieldTypes[type - VRML_SFBOOL];
}

const FieldTypeInfo* FindFieldType(std::string_view name) {
    // A linear, case-sensitive scan over the twenty entries; "sfbool" finds nothing, "SFBool"
    // finds entry 0.
    for (const FieldTypeInfo& info : kFieldTypes)
        if (name == info.pszName)
            return &info;
    return nullptr;
}

FieldValue ZeroValue(const FieldTypeInfo& type) {
    FieldValue value;
    // Any MF type starts as an empty list, whatever its kind.
    if (type.bMulti)
        return value;
    switch (type.kind) {
    case ValueKind::Bool:
    case ValueKind::Int32:
        value.ints.assign(1, 0);
        break;
    case ValueKind::Image:
        // An SFImage starts as width 0, height 0 and 0 components, with no pixels after them.
        value.ints.assign(3, 0);
        break;
    case ValueKind::Float:
        // One zero per component: SFRotation gets four zeros and SFVec2f gets two.
        value.floats.assign(static_cast<size_t>(type.nComponents), 0.0f);
        break;
    case ValueKind::Time:
        value.times.assign(1, 0.0);
        break;
    case ValueKind::String:
        value.strings.assign(1, std::wstring());
        break;
    case ValueKind::Node:
        // An SFNode holding NULL keeps an empty nodes vector.
        break;
    }
    return value;
}

const char* AccessName(FieldAccess access) {
    switch (access) {
    case FieldAccess::Field:
        return "field";
    case FieldAccess::ExposedField:
        return "exposedField";
    case FieldAccess::EventIn:
        return "eventIn";
    case FieldAccess::EventOut:
        // EventOut falls through to the return after the switch, as does any value outside the
        // enum.
        break;
    }
    return "eventOut";
}

// name is declared before wideName, so it is already filled when wideName is widened from it; the
// moved-from parameter is not read.
NodeType::NodeType(std::string typeName) : name(std::move(typeName)), wideName(WidenUtf8(name)) {}

void NodeType::AddField(FieldDecl decl) {
    const int nIndex = static_cast<int>(fields.size());
    // emplace leaves an existing key alone, so for a duplicate name both lookups keep returning
    // the first member's index while the vector still grows.
    m_byName.emplace(decl.name, nIndex);
    m_byWideName.emplace(decl.wideName, nIndex);
    fields.push_back(std::move(decl));
}

int NodeType::FindField(std::string_view fieldName) const {
    return Lookup(m_byName, fieldName);
}

int NodeType::FindField(std::wstring_view fieldName) const {
    return Lookup(m_byWideName, fieldName);
}

int NodeType::FindEventIn(std::string_view eventName) const {
    const int nField = FindField(eventName);
    // An exact name wins: a plain field named like this gives -1 without trying the set_ form.
    if (nField >= 0)
        return fields[static_cast<size_t>(nField)].TakesEvents() ? nField : -1;
    if (eventName.substr(0, kSetPrefix.size()) != kSetPrefix)
        return -1;
    // "set_translation" is looked up as "translation", and is accepted only when that member is an
    // exposedField.
    const int nExposed = FindField(eventName.substr(kSetPrefix.size()));
    return nExposed >= 0 &&
                   fields[static_cast<size_t>(nExposed)].access == FieldAccess::ExposedField
               ? nExposed
               : -1;
}

int NodeType::FindEventOut(std::string_view eventName) const {
    const int nField = FindField(eventName);
    if (nField >= 0)
        return fields[static_cast<size_t>(nField)].SendsEvents() ? nField : -1;
    // A name no longer than "_changed" is rejected, so "_changed" alone never maps to an empty
    // member name.
    if (eventName.size() <= kChangedSuffix.size() ||
        eventName.substr(eventName.size() - kChangedSuffix.size()) != kChangedSuffix)
        return -1;
    // "rotation_changed" is looked up as "rotation", and is accepted only for an exposedField.
    const int nExposed = FindField(eventName.substr(0, eventName.size() - kChangedSuffix.size()));
    return nExposed >= 0 &&
                   fields[static_cast<size_t>(nExposed)].access == FieldAccess::ExposedField
               ? nExposed
               : -1;
}

std::wstring WidenUtf8OrLatin1(std::string_view text) {
    // The first call only validates: with MB_ERR_INVALID_CHARS it returns 0 for malformed UTF-8.
    // Empty text also returns 0 there, so it is let through to WidenUtf8 separately.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0) > 0 ||
        text.empty())
        return WidenUtf8(text);
    std::wstring wide(text.size(), L'\0');
    // Each byte becomes the code point of the same value: a lone byte 0xE9 becomes U+00E9.
    std::transform(text.begin(), text.end(), wide.begin(),
                   [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
    return wide;
}

std::wstring WidenUtf8(std::string_view text) {
    std::wstring wide;
    if (text.empty())
        return wide;
    // Two passes: the first call asks only for the UTF-16 length, and the second fills a buffer of
    // exactly that length.
    const int nChars =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    wide.resize(static_cast<size_t>(nChars));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        nChars);
    return wide;
}

} // namespace standin
