/*
 * Checks VRML97 loading rules against what the parser found. On a breach, each check throws
 * through the reader's FailAt at pAt, with a message that quotes the offending name. The rules
 * listed first always apply. The later ones test m_bStrict first, which is set only for
 * VrmlChecks::Rules, so with SyntaxOnly they return without looking. The object keeps a reference
 * to the reader, so it must not outlive it.
 */
#include "VrmlRules.h"

#include <algorithm>
#include <string>

namespace standin {

namespace {

// Puts single quotes around a name for error messages; Transform becomes 'Transform'.
std::string Quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

} // namespace

void VrmlRules::UseNamesEarlierDef(const NodeObject* pDef, std::string_view name,
                                   const char* pAt) const {
    // A null pDef means the name lookup in the current scope found nothing, including a name that
    // is DEFed only later in the text.
    if (!pDef)
        m_text.FailAt(pAt, "USE of " + Quoted(name) + ", which no DEF in this scope names");
}

void VrmlRules::UseOutsideOwnBody(const NodeObject* pNode, const std::vector<NodeObject*>& building,
                                  std::string_view name, const char* pAt) const {
    // building holds the nodes whose bodies are still open. Finding pNode there means the USE sits
    // inside that node's own DEF, which would make the node its own descendant.
    if (std::find(building.begin(), building.end(), pNode) != building.end())
        m_text.FailAt(pAt, "USE of " + Quoted(name) + " inside its own body");
}

void VrmlRules::NodeTypeDeclared(const NodeType* pType, std::string_view name,
                                 const std::vector<std::string_view>& declaring,
                                 const char* pAt) const {
    if (pType)
        return;
    // The type lookup failed. If the name belongs to a prototype still being declared, the message
    // reports self-reference; otherwise it reports an unknown type.
    m_text.FailAt(pAt, std::find(declaring.begin(), declaring.end(), name) != declaring.end()
                           ? "PROTO " + Quoted(name) + " used in its own definition"
                           : "unknown node type " + Quoted(name));
}

void VrmlRules::MemberOfType(int nField, const NodeType& type, std::string_view name,
                             const char* pAt) const {
    if (nField < 0)
        m_text.FailAt(pAt, "unknown field " + Quoted(name) + " in " + type.name);
}

void VrmlRules::FieldTypeKnown(const FieldTypeInfo* pType, std::string_view name,
                               const char* pAt) const {
    if (!pType)
        m_text.FailAt(pAt, "unknown field type " + Quoted(name));
}

void VrmlRules::IsInsideProtoBody(const NodeType* pInterface, const char* pAt) const {
    if (!pInterface)
        m_text.FailAt(pAt, "IS outside a PROTO body");
}

void VrmlRules::IsNamesInterfaceMember(int nField, const NodeType& proto, std::string_view name,
                                       const char* pAt) const {
    if (nField < 0)
        m_text.FailAt(pAt, Quoted(name) + " is not in the interface of PROTO " + proto.name);
}

void VrmlRules::NewMemberName(const NodeType& type, std::string_view name, FieldAccess access,
                              const char* pAt) const {
    // A field with the same name clashes in every mode. With strict checks, eventIn and eventOut
    // names clash too. A new exposedField x also clashes with existing fields named set_x or
    // x_changed.
    const bool bClash =
        type.FindField(name) >= 0 ||
        (m_bStrict && (type.FindEventIn(name) >= 0 || type.FindEventOut(name) >= 0 ||
                       (access == FieldAccess::ExposedField &&
                        (type.FindField("set_" + std::string(name)) >= 0 ||
                         type.FindField(std::string(name) + "_changed") >= 0))));
    if (bClash)
        m_text.FailAt(pAt, Quoted(name) + " declared twice in the interface of " + type.name);
}

void VrmlRules::RouteNamesEarlierDef(const NodeObject* pDef, std::string_view name,
                                     const char* pAt) const {
    if (!pDef)
        m_text.FailAt(pAt, "ROUTE names " + Quoted(name) + ", which no DEF in this scope names");
}

void VrmlRules::RouteFromEventOut(int nFrom, const NodeType& type, std::string_view event,
                                  const char* pAt) const {
    if (nFrom < 0)
        m_text.FailAt(pAt, type.name + " has no eventOut " + Quoted(event));
}

void VrmlRules::RouteToEventIn(int nTo, const NodeType& type, std::string_view event,
                               const char* pAt) const {
    if (nTo < 0)
        m_text.FailAt(pAt, type.name + " has no eventIn " + Quoted(event));
}

void VrmlRules::NoValueForEvent(const FieldDecl& member, FieldAccess access,
                                const char* pAt) const {
    // Only eventIn and eventOut are refused; field and exposedField values pass.
    if (m_bStrict && (access == FieldAccess::EventIn || access == FieldAccess::EventOut))
        m_text.FailAt(pAt, std::string("no value may be given for ") + AccessName(access) + " " +
                               Quoted(member.name));
}

void VrmlRules::IsSameType(const FieldDecl& member, const FieldDecl& outer, const char* pAt) const {
    // The member types must match exactly, with no conversion between them.
    if (m_bStrict && outer.type != member.type)
        m_text.FailAt(pAt, "IS between " + Quoted(member.name) + " (" +
                               FieldTypeOf(member.type).pszName + ") and " + Quoted(outer.name) +
                               " (" + FieldTypeOf(outer.type).pszName + ")");
}

void VrmlRules::IsAccessCarries(const FieldDecl& member, FieldAccess access, const FieldDecl& outer,
                                const char* pAt) const {
    // An exposedField body member may bind to an interface member of any access. Any other access
    // must equal the interface member's, so a body eventIn IS an interface eventOut fails.
    if (m_bStrict && access != FieldAccess::ExposedField && access != outer.access)
        m_text.FailAt(pAt, std::string("IS from ") + AccessName(access) + " " +
                               Quoted(member.name) + " to " + AccessName(outer.access) + " " +
                               Quoted(outer.name));
}

void VrmlRules::ScriptWithoutExposedField(FieldAccess access, const char* pAt) const {
    // Only the exposedField access is refused; field, eventIn and eventOut pass.
    if (m_bStrict && access == FieldAccess::ExposedField)
        m_text.FailAt(pAt, "a Script may not declare an exposedField");
}

void VrmlRules::ProtoBodyHasNode(size_t nNodes, std::string_view name, const char* pAt) const {
    // nNodes counts root nodes only, so a body holding just a ROUTE or a PROTO fails here.
    if (m_bStrict && nNodes == 0)
        m_text.FailAt(pAt, "PROTO " + Quoted(name) + " has no node in its body");
}

void VrmlRules::RouteSameType(VrmlFieldType from, VrmlFieldType to, const char* pAt) const {
    // The type enum values must be equal, so an SFFloat eventOut cannot feed an MFFloat eventIn.
    if (m_bStrict && from != to)
        m_text.FailAt(pAt, std::string("ROUTE from ") + FieldTypeOf(from).pszName + " to " +
                               FieldTypeOf(to).pszName);
}

} // namespace standin
