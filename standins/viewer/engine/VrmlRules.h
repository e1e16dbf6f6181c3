// The rules of VRML97 that a browser checks while loading, beyond its grammar: names declared
// before they are used, node types and members that exist, IS and ROUTE between compatible
// members, interfaces without clashes. VrmlParser reads the text and calls the check for a rule
// at the point where the text could break it; the check returns when the text keeps the rule
// and otherwise throws VrmlSyntaxError with the rule's reason at the position given. What bytes
// a file may hold (UTF-8, control characters) is checked by VrmlTextReader, with the tokens.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "VrmlTextReader.h"
#include "VrmlTypes.h"

namespace standin {

class NodeObject;

// Which rules the parse enforces. Syntax, node types, field names and value types are always
// checked; Rules adds access kinds, ROUTE and IS compatibility, interface name clashes and
// control characters. SyntaxOnly exists to measure what the rules cost.
enum class VrmlChecks { Rules, SyntaxOnly };

// Every rule, one check each. pAt is where a fault is reported.
class VrmlRules {
public:
    VrmlRules(const VrmlTextReader& text, VrmlChecks checks)
        : m_text(text), m_bStrict(checks == VrmlChecks::Rules) {}

    // Checked always: past them there is no scene to build.

    // USE names a node that a DEF of the same scope (the file, one PROTO body, one default
    // value) named before; pDef is what the name found, null for nothing.
    void UseNamesEarlierDef(const NodeObject* pDef, std::string_view name, const char* pAt) const;
    // USE does not name a node whose body is still being read (the parser allows it in a
    // Script's own fields, where it makes no node its own descendant).
    void UseOutsideOwnBody(const NodeObject* pNode, const std::vector<NodeObject*>& building,
                           std::string_view name, const char* pAt) const;
    // A node's type is standard or a prototype declared before it, and not the prototype whose
    // declaration is being read; pType is what the name found.
    void NodeTypeDeclared(const NodeType* pType, std::string_view name,
                          const std::vector<std::string_view>& declaring, const char* pAt) const;
    // A member named in a node body is one of its type's; nField is what the name found, or -1.
    void MemberOfType(int nField, const NodeType& type, std::string_view name,
                      const char* pAt) const;
    // A declaration names a field type of VRML97.
    void FieldTypeKnown(const FieldTypeInfo* pType, std::string_view name, const char* pAt) const;
    // IS stands only in a PROTO body (pInterface: the prototype's, or null) and names a member
    // of the prototype's interface (nField: what the name found, or -1).
    void IsInsideProtoBody(const NodeType* pInterface, const char* pAt) const;
    void IsNamesInterfaceMember(int nField, const NodeType& proto, std::string_view name,
                                const char* pAt) const;
    // A new member of a PROTO's or a Script's interface reuses no name of it, counting (with
    // Rules) event names and the set_name and name_changed names an exposedField answers to.
    void NewMemberName(const NodeType& type, std::string_view name, FieldAccess access,
                       const char* pAt) const;
    // ROUTE names nodes that a DEF of the same scope named before (pDef: what the name found),
    // from a member that sends events to one that receives them (the indices found, or -1).
    void RouteNamesEarlierDef(const NodeObject* pDef, std::string_view name, const char* pAt) const;
    void RouteFromEventOut(int nFrom, const NodeType& type, std::string_view event,
                           const char* pAt) const;
    void RouteToEventIn(int nTo, const NodeType& type, std::string_view event,
                        const char* pAt) const;

    // Checked with VrmlChecks::Rules only.

    // A node body gives values to fields and exposedFields only (reached as access).
    void NoValueForEvent(const FieldDecl& member, FieldAccess access, const char* pAt) const;
    // IS binds members of one type, where the body member (reached as access) carries what the
    // interface member carries: the same kind, or any kind when it is an exposedField.
    void IsSameType(const FieldDecl& member, const FieldDecl& outer, const char* pAt) const;
    void IsAccessCarries(const FieldDecl& member, FieldAccess access, const FieldDecl& outer,
                         const char* pAt) const;
    // A Script declares fields, eventIns and eventOuts, no exposedField.
    void ScriptWithoutExposedField(FieldAccess access, const char* pAt) const;
    // A PROTO body holds at least one node (nNodes: the root nodes read).
    void ProtoBodyHasNode(size_t nNodes, std::string_view name, const char* pAt) const;
    // ROUTE joins members of one type.
    void RouteSameType(VrmlFieldType from, VrmlFieldType to, const char* pAt) const;

private:
    const VrmlTextReader& m_text;
    bool m_bStrict;
};

} // namespace standin
