#include "VrmlParser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "NodeObject.h"
#include "VrmlStandardNodes.h"

namespace standin {

namespace {

// Nesting of nodes, prototypes and PROTO expansions; deeper text is refused rather than
// risking the stack.
constexpr int kMaxDepth = 100;

struct Scope;

// A PROTO or EXTERNPROTO declaration. Each instance expands the body anew from the text, seen
// from the declaring scope as it stood at the declaration.
struct ProtoDef {
    NodeTypePtr spType;
    const char* pBody; // just past the body's '{'; null for EXTERNPROTO
    const Scope* pScope;
    size_t nOrdinal;                          // among the declaring scope's declarations
    std::shared_ptr<const ProtoDef> spHidden; // an earlier declaration of the same name
};

// A ROUTE waits for the end of its scope: it may name a node whose body is still being read.
struct PendingRoute {
    CComPtr<NodeObject> spFrom;
    std::string_view fromEvent;
    CComPtr<NodeObject> spTo;
    std::string_view toEvent;
    const char* pFrom; // positions for the fault reports
    const char* pTo;
};

// Names visible while parsing a file, a PROTO body or a PROTO interface's default value.
struct Scope {
    const Scope* pOuter = nullptr;        // for prototype names, which nest
    size_t nOuterLimit = SIZE_MAX;        // the outer scope's declarations this one sees
    const NodeType* pInterface = nullptr; // the prototype whose body this is, for IS
    const std::vector<SharedFieldValue>* pInstanceValues = nullptr; // the instance expanded
    std::vector<IsLink>* pIsLinks = nullptr;                        // where its IS bindings go
    std::map<std::string, CComPtr<NodeObject>, std::less<>> defs;
    std::map<std::string, std::shared_ptr<const ProtoDef>, std::less<>> protos;
    size_t nDeclarations = 0;
    std::vector<PendingRoute> routes;

    // The node a DEF of this scope named, or null.
    NodeObject* FindDef(std::string_view name) const {
        const auto it = defs.find(name);
        return it == defs.end() ? nullptr : it->second.p;
    }

    const ProtoDef* FindProto(std::string_view name) const {
        size_t nLimit = SIZE_MAX;
        for (const Scope* p = this; p; nLimit = p->nOuterLimit, p = p->pOuter) {
            const auto it = p->protos.find(name);
            if (it == p->protos.end())
                continue;
            for (const ProtoDef* pDef = it->second.get(); pDef; pDef = pDef->spHidden.get())
                if (pDef->nOrdinal < nLimit)
                    return pDef;
        }
        return nullptr;
    }
};

// What a node statement may name with USE: a node whose body is still being read only from a
// Script's own field, where the reference does not make the node its own descendant.
enum class NodeContext { Child, ScriptField };

class Parser : public VrmlTextReader {
public:
    Parser(EngineStatePtr spState, std::string_view text, VrmlChecks checks)
        : VrmlTextReader(text), m_spState(std::move(spState)), m_rules(*this, checks) {}

    std::vector<CComPtr<INodeObject>> Scene() {
        Scope scope;
        std::vector<CComPtr<INodeObject>> roots;
        Statements(scope, &roots, '\0');
        return roots;
    }
    std::vector<CComPtr<NodeObject>>& Scripts() { return m_scripts; }

    FieldValue Value(const FieldTypeInfo& type) {
        Scope scope;
        FieldValue value;
        FieldValueInto(scope, type, value);
        SkipSpace();
        if (m_p != m_end)
            Fail("unexpected text after the value");
        return value;
    }

private:
    // One value of the type's kind; for an MF type, one element of the list.
    void ElementInto(Scope& scope, const FieldTypeInfo& type, FieldValue& value,
                     NodeContext context) {
        switch (type.kind) {
        case ValueKind::Bool:
            value.ints.push_back(Bool());
            break;
        case ValueKind::Int32:
            value.ints.push_back(Int32());
            break;
        case ValueKind::Float:
            for (int i = 0; i < type.nComponents; ++i)
                value.floats.push_back(Real<float>());
            break;
        case ValueKind::Time:
            value.times.push_back(Real<double>());
            break;
        case ValueKind::String:
            value.strings.push_back(WidenUtf8OrLatin1(String()));
            break;
        case ValueKind::Node:
            if (!type.bMulti && AcceptKeyword("NULL"))
                break;
            value.nodes.push_back(NodeStatement(scope, Identifier(), context));
            break;
        case ValueKind::Image:
            ImageInto(value.ints);
            break;
        }
    }
    void FieldValueInto(Scope& scope, const FieldTypeInfo& type, FieldValue& value,
                        NodeContext context = NodeContext::Child) {
        value = FieldValue();
        if (!type.bMulti || !Accept('[')) {
            ElementInto(scope, type, value, context);
            return;
        }
        switch (type.kind) {
        case ValueKind::Int32:
            NumberListInto(value.ints, 1);
            break;
        case ValueKind::Float:
            NumberListInto(value.floats, type.nComponents);
            break;
        case ValueKind::Time:
            NumberListInto(value.times, 1);
            break;
        default:
            while (Before(']'))
                ElementInto(scope, type, value, context);
        }
    }

    // Statements up to the closing character ('\0': the end of the text). Root nodes go to
    // pRoots. The scope's ROUTEs are resolved at its end.
    void Statements(Scope& scope, std::vector<CComPtr<INodeObject>>* pRoots, char closing) {
        while (closing ? Before(closing) : !AtEnd()) {
            const std::string_view word = Identifier();
            if (!ScopeStatement(scope, word)) {
                CComPtr<INodeObject> spNode = NodeStatement(scope, word, NodeContext::Child);
                if (pRoots)
                    pRoots->push_back(std::move(spNode));
            }
        }
        ResolveRoutes(scope);
    }

    // The statements that may stand among nodes and among a node's fields alike: PROTO,
    // EXTERNPROTO and ROUTE. False, with nothing read, for any other word.
    bool ScopeStatement(Scope& scope, std::string_view word) {
        if (word == "PROTO" || word == "EXTERNPROTO")
            Prototype(scope, word == "EXTERNPROTO");
        else if (word == "ROUTE")
            Route(scope);
        else
            return false;
        return true;
    }

    CComPtr<INodeObject> NodeStatement(Scope& scope, std::string_view word, NodeContext context) {
        if (word == "USE") {
            const std::string_view name = Identifier();
            NodeObject* pNode = scope.FindDef(name);
            m_rules.UseNamesEarlierDef(pNode, name, m_pToken);
            if (context != NodeContext::ScriptField)
                m_rules.UseOutsideOwnBody(pNode, m_building, name, m_pToken);
            return CComPtr<INodeObject>(pNode);
        }
        if (word != "DEF")
            return Node(scope, word, std::string_view());
        const std::string_view name = Identifier();
        return Node(scope, Identifier(), name);
    }

    CComPtr<INodeObject> Node(Scope& scope, std::string_view typeName, std::string_view defName) {
        const char* pTypeToken = m_pToken;
        DepthGuard guard(*this);
        if (++m_nNodes > kMaxNodesPerFile)
            Fail("more than " + std::to_string(kMaxNodesPerFile) + " nodes");
        const bool bScript = typeName == "Script";
        const ProtoDef* pProto = bScript ? nullptr : scope.FindProto(typeName);
        NodeTypePtr spType = bScript  ? ScriptBaseType()
                             : pProto ? pProto->spType
                                      : FindStandardNodeType(typeName);
        m_rules.NodeTypeDeclared(spType.get(), typeName, m_declaring, pTypeToken);
        std::shared_ptr<NodeType> spScriptType;
        if (bScript)
            spScriptType = std::make_shared<NodeType>(*spType);
        // Fields not given in the file share the type's default.
        std::vector<SharedFieldValue> values;
        values.reserve(spType->fields.size());
        for (const FieldDecl& field : spType->fields)
            values.emplace_back(spType, &field.defaultValue);

        // Named before its body is read: ROUTEs and Script fields inside may refer to it.
        CComPtr<NodeObject> spNode = MakeComObject<NodeObject>(
            m_spState, spType, WidenUtf8(defName), std::vector<SharedFieldValue>());
        if (!defName.empty())
            scope.defs.insert_or_assign(std::string(defName), spNode);
        m_building.push_back(spNode);
        Expect('{');
        while (Before('}')) {
            const std::string_view word = Identifier();
            if (ScopeStatement(scope, word))
                continue;
            if (spScriptType && AccessOf(word)) {
                ScriptDeclaration(scope, *AccessOf(word), *spScriptType, spNode, values);
            } else {
                const NodeType& type = spScriptType ? *spScriptType : *spType;
                FieldAccess access = FieldAccess::Field;
                const int nField = FindMember(type, word, access);
                m_rules.MemberOfType(nField, type, word, m_pToken);
                MemberValue(scope, type, static_cast<size_t>(nField), access, spNode, values,
                            bScript ? NodeContext::ScriptField : NodeContext::Child);
            }
        }
        m_building.pop_back();
        if (spScriptType)
            spType = std::move(spScriptType);
        if (pProto && pProto->pBody)
            ExpandBody(*pProto, values, *spNode);
        spNode->Complete(std::move(spType), std::move(values));
        if (bScript) {
            KeepBackReferencesWeak(*spNode);
            m_scripts.push_back(spNode);
        }
        return CComPtr<INodeObject>(spNode.p);
    }

    // A Script field naming the Script itself or a node around it would otherwise keep both
    // alive for good.
    void KeepBackReferencesWeak(NodeObject& script) {
        for (size_t nField = 0; nField < script.Type().fields.size(); ++nField) {
            const auto& nodes = script.Value(nField).nodes;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const NodeObject* pTarget = AsStandinNode(nodes[i]);
                if (pTarget == &script ||
                    std::find(m_building.begin(), m_building.end(), pTarget) != m_building.end())
                    script.MakeBackReference(nField, i);
            }
        }
    }

    // A member named in a node body, by its own name or, for an exposedField, as set_name
    // (then it is an eventIn) or name_changed (an eventOut). -1 when there is none.
    static int FindMember(const NodeType& type, std::string_view name, FieldAccess& access) {
        int nField = type.FindField(name);
        if (nField >= 0) {
            access = type.fields[static_cast<size_t>(nField)].access;
        } else if ((nField = type.FindEventIn(name)) >= 0) {
            access = FieldAccess::EventIn;
        } else if ((nField = type.FindEventOut(name)) >= 0) {
            access = FieldAccess::EventOut;
        }
        return nField;
    }

    // A member's value in a node body: "IS name" inside a PROTO body, or a value when the
    // member is a field or an exposedField.
    void MemberValue(Scope& scope, const NodeType& type, size_t nField, FieldAccess access,
                     NodeObject* pNode, std::vector<SharedFieldValue>& values,
                     NodeContext context) {
        const FieldDecl& decl = type.fields[nField];
        const char* pName = m_pToken;
        if (AcceptKeyword("IS")) {
            IsReference(scope, decl, access, nField, pNode, values[nField]);
            return;
        }
        m_rules.NoValueForEvent(decl, access, pName);
        const FieldTypeInfo& fieldType = FieldTypeOf(decl.type);
        values[nField] = ReadValue(
            scope, fieldType, fieldType.kind == ValueKind::Node ? context : NodeContext::Child);
    }
    SharedFieldValue ReadValue(Scope& scope, const FieldTypeInfo& type, NodeContext context) {
        auto spValue = std::make_shared<FieldValue>();
        FieldValueInto(scope, type, *spValue, context);
        return spValue;
    }

    // "IS name" binds a member of a node in a PROTO body to a member of the PROTO's interface:
    // same type, and a kind that can carry what the interface member carries. The member takes
    // the instance's value, shared with it.
    void IsReference(Scope& scope, const FieldDecl& member, FieldAccess access, size_t nField,
                     NodeObject* pNode, SharedFieldValue& value) {
        const std::string_view name = Identifier();
        m_rules.IsInsideProtoBody(scope.pInterface, m_pToken);
        const int nInterfaceField = scope.pInterface->FindField(name);
        m_rules.IsNamesInterfaceMember(nInterfaceField, *scope.pInterface, name, m_pToken);
        const FieldDecl& outer = scope.pInterface->fields[static_cast<size_t>(nInterfaceField)];
        m_rules.IsSameType(member, outer, m_pToken);
        m_rules.IsAccessCarries(member, access, outer, m_pToken);
        if (outer.HasValueInFile() &&
            (access == FieldAccess::Field || access == FieldAccess::ExposedField))
            value = scope.pInstanceValues
                        ? (*scope.pInstanceValues)[static_cast<size_t>(nInterfaceField)]
                        : std::make_shared<const FieldValue>(outer.defaultValue);
        if (scope.pIsLinks)
            scope.pIsLinks->push_back(
                IsLink{static_cast<size_t>(nInterfaceField), CComPtr<NodeObject>(pNode), nField});
    }

    static const FieldAccess* AccessOf(std::string_view word) {
        static constexpr std::pair<std::string_view, FieldAccess> kKinds[] = {
            {"field", FieldAccess::Field},
            {"exposedField", FieldAccess::ExposedField},
            {"eventIn", FieldAccess::EventIn},
            {"eventOut", FieldAccess::EventOut},
        };
        for (const auto& kind : kKinds)
            if (kind.first == word)
                return &kind.second;
        return nullptr;
    }

    // A Script's own member. Fields take a value (or IS); Scripts have no exposedFields.
    void ScriptDeclaration(Scope& scope, FieldAccess access, NodeType& type, NodeObject* pNode,
                           std::vector<SharedFieldValue>& values) {
        m_rules.ScriptWithoutExposedField(access, m_pToken);
        const FieldTypeInfo& fieldType = TypeName();
        const std::string_view name = Identifier();
        m_rules.NewMemberName(type, name, access, m_pToken);
        type.AddField(FieldDecl{std::string(name), WidenUtf8(name), fieldType.type,
                                ZeroValue(fieldType), access});
        values.push_back(std::make_shared<const FieldValue>(ZeroValue(fieldType)));
        const size_t nField = type.fields.size() - 1;
        if (AcceptKeyword("IS"))
            IsReference(scope, type.fields[nField], access, nField, pNode, values[nField]);
        else if (access == FieldAccess::Field || access == FieldAccess::ExposedField)
            values[nField] = ReadValue(scope, fieldType, NodeContext::ScriptField);
    }

    const FieldTypeInfo& TypeName() {
        const std::string_view name = Identifier();
        const FieldTypeInfo* pType = FindFieldType(name);
        m_rules.FieldTypeKnown(pType, name, m_pToken);
        return *pType;
    }

    // PROTO name [ interface ] { body } or EXTERNPROTO name [ interface ] urls. The body is
    // checked here once and expanded again for each instance; the urls are not fetched.
    void Prototype(Scope& scope, bool bExtern) {
        DepthGuard guard(*this);
        const std::string_view name = Identifier();
        auto spType = std::make_shared<NodeType>(std::string(name));
        m_declaring.push_back(name);
        Expect('[');
        while (Before(']')) {
            const std::string_view kind = Identifier();
            const FieldAccess* pAccess = AccessOf(kind);
            if (!pAccess)
                Fail("expected field, exposedField, eventIn or eventOut");
            const FieldTypeInfo& fieldType = TypeName();
            const std::string_view fieldName = Identifier();
            m_rules.NewMemberName(*spType, fieldName, *pAccess, m_pToken);
            FieldValue value = ZeroValue(fieldType);
            if (!bExtern &&
                (*pAccess == FieldAccess::Field || *pAccess == FieldAccess::ExposedField)) {
                // Each default value is a name scope of its own.
                Scope valueScope;
                valueScope.pOuter = &scope;
                valueScope.nOuterLimit = scope.nDeclarations;
                FieldValueInto(valueScope, fieldType, value);
                ResolveRoutes(valueScope);
            }
            spType->AddField(FieldDecl{std::string(fieldName), WidenUtf8(fieldName), fieldType.type,
                                       std::move(value), *pAccess});
        }
        const char* pBody = nullptr;
        if (bExtern) {
            FieldValue urls;
            FieldValueInto(scope, FieldTypeOf(VRML_MFSTRING), urls);
        } else {
            Expect('{');
            pBody = m_p;
            std::vector<CComPtr<INodeObject>> bodyNodes;
            Scope body = BodyScope(scope, scope.nDeclarations, *spType);
            Statements(body, &bodyNodes, '}');
            m_rules.ProtoBodyHasNode(bodyNodes.size(), name, pBody - 1);
        }
        m_declaring.pop_back();
        auto& spDef = scope.protos[std::string(name)];
        spDef = std::make_shared<const ProtoDef>(
            ProtoDef{std::move(spType), pBody, &scope, scope.nDeclarations++, std::move(spDef)});
    }

    static Scope BodyScope(const Scope& outer, size_t nOuterLimit, const NodeType& type) {
        Scope body;
        body.pOuter = &outer;
        body.nOuterLimit = nOuterLimit;
        body.pInterface = &type;
        return body;
    }

    // Reads the PROTO's body again for one instance, with the instance's values for IS.
    void ExpandBody(const ProtoDef& def, const std::vector<SharedFieldValue>& values,
                    NodeObject& instance) {
        DepthGuard guard(*this);
        const char* pResume = m_p;
        m_p = def.pBody;
        std::vector<IsLink> isLinks;
        std::vector<CComPtr<INodeObject>> bodyNodes;
        Scope body = BodyScope(*def.pScope, def.nOrdinal, *def.spType);
        body.pInstanceValues = &values;
        body.pIsLinks = &isLinks;
        Statements(body, &bodyNodes, '}');
        m_p = pResume;
        instance.SetBody(std::move(bodyNodes), std::move(isLinks));
    }

    // ROUTE node.eventOut TO node.eventIn. The nodes must be named already; the events are
    // looked up when the scope ends, once every node in it has its whole interface.
    void Route(Scope& scope) {
        PendingRoute route;
        route.spFrom = RouteNode(scope);
        route.pFrom = m_pToken;
        route.fromEvent = Identifier();
        if (!AcceptKeyword("TO"))
            Fail("expected TO");
        route.spTo = RouteNode(scope);
        route.pTo = m_pToken;
        route.toEvent = Identifier();
        scope.routes.push_back(std::move(route));
    }
    CComPtr<NodeObject> RouteNode(Scope& scope) {
        const std::string_view name = Identifier();
        NodeObject* pNode = scope.FindDef(name);
        m_rules.RouteNamesEarlierDef(pNode, name, m_pToken);
        Expect('.');
        SkipSpace();
        return CComPtr<NodeObject>(pNode);
    }

    void ResolveRoutes(Scope& scope) {
        for (const PendingRoute& route : scope.routes) {
            const NodeType& fromType = route.spFrom->Type();
            const NodeType& toType = route.spTo->Type();
            const int nFrom = fromType.FindEventOut(route.fromEvent);
            m_rules.RouteFromEventOut(nFrom, fromType, route.fromEvent, route.pFrom);
            const int nTo = toType.FindEventIn(route.toEvent);
            m_rules.RouteToEventIn(nTo, toType, route.toEvent, route.pTo);
            m_rules.RouteSameType(fromType.fields[static_cast<size_t>(nFrom)].type,
                                  toType.fields[static_cast<size_t>(nTo)].type, route.pTo);
            route.spFrom->AddRoute(static_cast<size_t>(nFrom), route.spTo,
                                   static_cast<size_t>(nTo));
        }
        scope.routes.clear();
    }

    class DepthGuard {
    public:
        explicit DepthGuard(Parser& parser) : m_parser(parser) {
            if (++m_parser.m_nDepth > kMaxDepth)
                m_parser.Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        ~DepthGuard() { --m_parser.m_nDepth; }

    private:
        Parser& m_parser;
    };

    EngineStatePtr m_spState;
    VrmlRules m_rules;
    int m_nDepth = 0;
    size_t m_nNodes = 0;
    std::vector<NodeObject*> m_building;       // nodes whose bodies are being read
    std::vector<std::string_view> m_declaring; // prototypes whose declarations are being read
    std::vector<CComPtr<NodeObject>> m_scripts;
};

} // namespace

std::vector<CComPtr<INodeObject>> ParseVrmlScene(const EngineStatePtr& spState,
                                                 std::string_view text, VrmlChecks checks,
                                                 std::vector<CComPtr<NodeObject>>* pScripts) {
    text = WithoutByteOrderMark(text);
    Parser parser(spState, text, checks);
    if (!HasVrmlHeader(text))
        parser.FailAt(text.data(),
                      "not VRML97 text: the first line must be " + std::string(kVrmlHeader));
    if (text.size() >= INT32_MAX)
        parser.FailAt(text.data(), "file too large");
    if (const char* pBad = FirstInvalidByte(text, checks == VrmlChecks::Rules))
        parser.FailAt(pBad, static_cast<unsigned char>(*pBad) < 0x80 ? "control character"
                                                                     : "invalid UTF-8");
    std::vector<CComPtr<INodeObject>> roots = parser.Scene();
    if (pScripts)
        *pScripts = std::move(parser.Scripts());
    return roots;
}

FieldValue ParseVrmlFieldValue(const FieldTypeInfo& type, std::string_view text) {
    return Parser(nullptr, text, VrmlChecks::Rules).Value(type);
}

} // namespace standin
