#include "VrmlParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "NodeObject.h"
#include "VrmlStandardNodes.h"

namespace standin {

namespace {

constexpr std::string_view kHeader = "#VRML V2.0 utf8";
// Nesting of nodes, prototypes and PROTO expansions; deeper text is refused rather than
// risking the stack.
constexpr int kMaxDepth = 100;

// Characters that may not start (kNotIdFirst) or continue (kNotIdRest) an identifier.
constexpr std::array<bool, 256> CharTable(std::string_view chars, bool bControlAndDigits,
                                          bool bDigits) {
    std::array<bool, 256> table{};
    for (int c = 0; c <= 0x20; ++c)
        table[static_cast<size_t>(c)] = bControlAndDigits;
    if (bDigits)
        for (int c = '0'; c <= '9'; ++c)
            table[static_cast<size_t>(c)] = true;
    for (char c : chars)
        table[static_cast<unsigned char>(c)] = true;
    table[0x7f] = true;
    return table;
}
constexpr auto kNotIdFirst = CharTable("\"#',.[\\]{}+-", true, true);
constexpr auto kNotIdRest = CharTable("\"#',.[\\]{}", true, false);

std::string Quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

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
    const std::vector<FieldValue>* pInstanceValues = nullptr; // the instance being expanded
    std::vector<IsLink>* pIsLinks = nullptr;                  // where its IS bindings go
    std::map<std::string, CComPtr<NodeObject>, std::less<>> defs;
    std::map<std::string, std::shared_ptr<const ProtoDef>, std::less<>> protos;
    size_t nDeclarations = 0;
    std::vector<PendingRoute> routes;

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

class Parser {
public:
    Parser(EngineStatePtr spState, std::string_view text, VrmlChecks checks)
        : m_spState(std::move(spState)), m_begin(text.data()), m_p(text.data()),
          m_end(text.data() + text.size()), m_bRules(checks == VrmlChecks::Rules) {}

    std::vector<CComPtr<INodeObject>> Scene() {
        Scope scope;
        std::vector<CComPtr<INodeObject>> roots;
        Statements(scope, &roots, '\0');
        return roots;
    }

    FieldValue Value(const FieldTypeInfo& type) {
        Scope scope;
        FieldValue value;
        FieldValueInto(scope, type, value);
        SkipSpace();
        if (m_p != m_end)
            Fail("unexpected text after the value");
        return value;
    }

    [[noreturn]] void FailAt(const char* pWhere, std::string reason) const {
        VrmlSyntaxError error;
        error.reason = std::move(reason);
        error.nLine = 1;
        const char* pLine = m_begin;
        for (const char* p = m_begin; p < pWhere; ++p) {
            if (*p == '\n' || (*p == '\r' && (p + 1 == pWhere || p[1] != '\n'))) {
                ++error.nLine;
                pLine = p + 1;
            }
        }
        error.nColumn = 1;
        for (const char* p = pLine; p < pWhere; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                ++error.nColumn;
        throw error;
    }

private:
    // At the token being read (or about to be read).
    [[noreturn]] void Fail(std::string reason) const { FailAt(m_pToken, std::move(reason)); }

    void SkipSpace() {
        while (m_p != m_end) {
            const char c = *m_p;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
                ++m_p;
            } else if (c == '#') {
                while (m_p != m_end && *m_p != '\n' && *m_p != '\r')
                    ++m_p;
            } else {
                break;
            }
        }
        m_pToken = m_p;
    }
    bool Peek(char c) {
        SkipSpace();
        return m_p != m_end && *m_p == c;
    }
    bool Accept(char c) {
        if (!Peek(c))
            return false;
        ++m_p;
        return true;
    }
    void Expect(char c) {
        if (!Accept(c))
            FailExpected(c);
    }
    // True until the closing character comes (it is taken then); the end of the text before it
    // is an error.
    bool Before(char closing) {
        if (Accept(closing))
            return false;
        if (m_p == m_end)
            FailExpected(closing);
        return true;
    }
    [[noreturn]] void FailExpected(char c) const {
        Fail((m_p == m_end ? std::string("unexpected end of file, expected '")
                           : std::string("expected '")) +
             c + "'");
    }
    bool AtEnd() {
        SkipSpace();
        return m_p == m_end;
    }

    std::string_view Identifier() {
        SkipSpace();
        const char* pStart = m_p;
        if (m_p == m_end)
            Fail("unexpected end of file");
        if (kNotIdFirst[static_cast<unsigned char>(*m_p)])
            Fail("expected a name");
        ++m_p;
        while (m_p != m_end && !kNotIdRest[static_cast<unsigned char>(*m_p)])
            ++m_p;
        return std::string_view(pStart, static_cast<size_t>(m_p - pStart));
    }
    // Consumes the keyword when it is the next identifier.
    bool AcceptKeyword(std::string_view keyword) {
        SkipSpace();
        const char* pSaved = m_p;
        if (m_p != m_end && !kNotIdFirst[static_cast<unsigned char>(*m_p)] &&
            Identifier() == keyword)
            return true;
        m_p = pSaved;
        m_pToken = pSaved;
        return false;
    }

    // A number ends where a separator or a bracket starts; "1x" or "2.5.1" is no number.
    void EndOfNumber(const char* pEnd) {
        m_p = pEnd;
        if (m_p == m_end)
            return;
        const char c = *m_p;
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '#' || c == ']' ||
              c == '[' || c == '}' || c == '{'))
            Fail("malformed number");
    }
    // The start of a decimal number after an optional sign; from_chars takes no '+'.
    const char* NumberStart(bool& bNegative) {
        SkipSpace();
        const char* p = m_p;
        bNegative = false;
        if (p != m_end && (*p == '+' || *p == '-')) {
            bNegative = *p == '-';
            ++p;
        }
        if (p == m_end || !((*p >= '0' && *p <= '9') || *p == '.'))
            Fail("expected a number");
        return p;
    }
    template <class T> T Real() {
        bool bNegative = false;
        const char* p = NumberStart(bNegative);
        T value{};
        auto [pEnd, ec] = std::from_chars(p, m_end, value, std::chars_format::general);
        // Floats only: times and the like keep to finite values.
        constexpr bool bLenient = std::is_same_v<T, float>;
        if (bLenient && ec == std::errc::result_out_of_range)
            value = OutOfRange<T>(p, pEnd);
        else if (ec != std::errc())
            Fail("malformed number");
        else if (bLenient)
            pEnd = PastMsvcSpecialValue(pEnd, value);
        EndOfNumber(pEnd);
        return bNegative ? -value : value;
    }
    // Exporters that wrote doubles can exceed a float: too large reads as infinity, too small
    // (a negative exponent) as zero; drawing leaves out what is not finite.
    template <class T> static T OutOfRange(const char* p, const char* pEnd) {
        const char* pExponent = std::find_if(p, pEnd, [](char c) { return c == 'e' || c == 'E'; });
        const bool bTiny = pExponent != pEnd && pExponent + 1 != pEnd && pExponent[1] == '-';
        return bTiny ? T{0} : std::numeric_limits<T>::infinity();
    }
    // MSVC's runtime prints NaN as "1.#QNAN0" or "-1.#IND00" and infinity as "1.#INF00", and
    // exporters built with it wrote these into files. Read after a number with no space between,
    // they stand for those values; taken as a comment, they would swallow the rest of the line.
    template <class T> const char* PastMsvcSpecialValue(const char* pEnd, T& value) const {
        static constexpr std::string_view kSpellings[] = {"#INF", "#IND", "#QNAN", "#SNAN"};
        for (const std::string_view spelling : kSpellings) {
            if (static_cast<size_t>(m_end - pEnd) < spelling.size() ||
                std::string_view(pEnd, spelling.size()) != spelling)
                continue;
            value = spelling == "#INF" ? std::numeric_limits<T>::infinity()
                                       : std::numeric_limits<T>::quiet_NaN();
            // The digits printf pads them with, and an exponent ("-1.#IND000000e+000").
            const char* p = pEnd + spelling.size();
            while (p != m_end && ((*p >= '0' && *p <= '9') || *p == 'e' || *p == 'E' ||
                                  ((*p == '+' || *p == '-') && (p[-1] == 'e' || p[-1] == 'E'))))
                ++p;
            return p;
        }
        return pEnd;
    }
    int32_t Int32() {
        bool bNegative = false;
        const char* p = NumberStart(bNegative);
        int64_t value = 0;
        std::from_chars_result result{};
        if (m_end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            // Hexadecimal values are bit patterns (image pixels such as 0xFF8000FF).
            uint32_t bits = 0;
            result = std::from_chars(p + 2, m_end, bits, 16);
            value = static_cast<int32_t>(bits);
        } else {
            result = std::from_chars(p, m_end, value);
            if (result.ec == std::errc() &&
                (value > INT32_MAX + int64_t{1} || (value > INT32_MAX && !bNegative)))
                Fail("integer out of range");
        }
        if (result.ec != std::errc())
            Fail(result.ec == std::errc::result_out_of_range ? "integer out of range"
                                                             : "expected an integer");
        EndOfNumber(result.ptr);
        return static_cast<int32_t>(bNegative ? -value : value);
    }
    int32_t Bool() {
        SkipSpace();
        if (m_p == m_end || kNotIdFirst[static_cast<unsigned char>(*m_p)])
            Fail("expected TRUE or FALSE");
        const std::string_view word = Identifier();
        if (word == "TRUE")
            return 1;
        if (word == "FALSE")
            return 0;
        Fail("expected TRUE or FALSE");
    }
    // A quoted string; a backslash takes the next character as it is (\" and \\).
    std::wstring String() {
        SkipSpace();
        if (m_p == m_end || *m_p != '"')
            Fail("expected a quoted string");
        ++m_p;
        std::string text;
        for (;;) {
            if (m_p == m_end)
                Fail("string not closed");
            char c = *m_p++;
            if (c == '"')
                break;
            if (c == '\\') {
                if (m_p == m_end)
                    Fail("string not closed");
                c = *m_p++;
            }
            text.push_back(c);
        }
        return WidenUtf8OrLatin1(text);
    }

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
            value.strings.push_back(String());
            break;
        case ValueKind::Node:
            if (!type.bMulti && AcceptKeyword("NULL"))
                break;
            value.nodes.push_back(NodeStatement(scope, Identifier(), context));
            break;
        case ValueKind::Image:
            ImageInto(value);
            break;
        }
    }
    // Width, height, components per pixel, then width * height pixels.
    void ImageInto(FieldValue& value) {
        const int32_t nWidth = Int32();
        const int32_t nHeight = Int32();
        const int32_t nComponents = Int32();
        if (nWidth < 0 || nHeight < 0 || nComponents < 0 || nComponents > 4)
            Fail("SFImage size or components out of range");
        value.ints = {nWidth, nHeight, nComponents};
        const int64_t nPixels = int64_t{nWidth} * nHeight;
        for (int64_t i = 0; i < nPixels; ++i)
            value.ints.push_back(Int32());
    }
    void FieldValueInto(Scope& scope, const FieldTypeInfo& type, FieldValue& value,
                        NodeContext context = NodeContext::Child) {
        value = FieldValue();
        if (!type.bMulti || !Accept('[')) {
            ElementInto(scope, type, value, context);
            return;
        }
        while (Before(']'))
            ElementInto(scope, type, value, context);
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
            const auto it = scope.defs.find(name);
            if (it == scope.defs.end())
                Fail("USE of " + Quoted(name) + ", which no DEF in this scope names");
            NodeObject* pNode = it->second;
            if (context != NodeContext::ScriptField &&
                std::find(m_building.begin(), m_building.end(), pNode) != m_building.end())
                Fail("USE of " + Quoted(name) + " inside its own body");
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
        if (!spType)
            FailAt(pTypeToken,
                   std::find(m_declaring.begin(), m_declaring.end(), typeName) != m_declaring.end()
                       ? "PROTO " + Quoted(typeName) + " used in its own definition"
                       : "unknown node type " + Quoted(typeName));
        std::shared_ptr<NodeType> spScriptType;
        if (bScript)
            spScriptType = std::make_shared<NodeType>(*spType);
        std::vector<FieldValue> values;
        values.reserve(spType->fields.size());
        for (const FieldDecl& field : spType->fields)
            values.push_back(field.defaultValue);

        // Named before its body is read: ROUTEs and Script fields inside may refer to it.
        CComPtr<NodeObject> spNode = MakeComObject<NodeObject>(
            m_spState, spType, WidenUtf8(defName), std::vector<FieldValue>());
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
                if (nField < 0)
                    Fail("unknown field " + Quoted(word) + " in " + type.name);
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
        if (bScript)
            KeepBackReferencesWeak(*spNode);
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
                     NodeObject* pNode, std::vector<FieldValue>& values, NodeContext context) {
        const FieldDecl& decl = type.fields[nField];
        const char* pName = m_pToken;
        if (AcceptKeyword("IS")) {
            IsReference(scope, decl, access, nField, pNode, values[nField]);
            return;
        }
        if (m_bRules && (access == FieldAccess::EventIn || access == FieldAccess::EventOut))
            FailAt(pName, std::string("no value may be given for ") + AccessName(access) + " " +
                              Quoted(decl.name));
        const FieldTypeInfo& fieldType = FieldTypeOf(decl.type);
        FieldValueInto(scope, fieldType, values[nField],
                       fieldType.kind == ValueKind::Node ? context : NodeContext::Child);
    }

    // "IS name" binds a member of a node in a PROTO body to a member of the PROTO's interface:
    // same type, and a kind that can carry what the interface member carries. The member takes
    // the instance's value.
    void IsReference(Scope& scope, const FieldDecl& member, FieldAccess access, size_t nField,
                     NodeObject* pNode, FieldValue& value) {
        const std::string_view name = Identifier();
        if (!scope.pInterface)
            Fail("IS outside a PROTO body");
        const int nInterfaceField = scope.pInterface->FindField(name);
        if (nInterfaceField < 0)
            Fail(Quoted(name) + " is not in the interface of PROTO " + scope.pInterface->name);
        const FieldDecl& outer = scope.pInterface->fields[static_cast<size_t>(nInterfaceField)];
        if (m_bRules && outer.type != member.type)
            Fail("IS between " + Quoted(member.name) + " (" + FieldTypeOf(member.type).pszName +
                 ") and " + Quoted(outer.name) + " (" + FieldTypeOf(outer.type).pszName + ")");
        if (m_bRules && access != FieldAccess::ExposedField && access != outer.access)
            Fail(std::string("IS from ") + AccessName(access) + " " + Quoted(member.name) + " to " +
                 AccessName(outer.access) + " " + Quoted(outer.name));
        if (outer.HasValueInFile() &&
            (access == FieldAccess::Field || access == FieldAccess::ExposedField))
            value = scope.pInstanceValues
                        ? (*scope.pInstanceValues)[static_cast<size_t>(nInterfaceField)]
                        : outer.defaultValue;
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

    // A new interface member may not reuse a name, counting the set_name and name_changed
    // names an exposedField answers to.
    void CheckNewMember(const NodeType& type, std::string_view name, FieldAccess access) {
        const bool bClash =
            type.FindField(name) >= 0 ||
            (m_bRules && (type.FindEventIn(name) >= 0 || type.FindEventOut(name) >= 0 ||
                          (access == FieldAccess::ExposedField &&
                           (type.FindField("set_" + std::string(name)) >= 0 ||
                            type.FindField(std::string(name) + "_changed") >= 0))));
        if (bClash)
            Fail(Quoted(name) + " declared twice in the interface of " + type.name);
    }

    // A Script's own member. Fields take a value (or IS); Scripts have no exposedFields.
    void ScriptDeclaration(Scope& scope, FieldAccess access, NodeType& type, NodeObject* pNode,
                           std::vector<FieldValue>& values) {
        if (m_bRules && access == FieldAccess::ExposedField)
            Fail("a Script may not declare an exposedField");
        const FieldTypeInfo& fieldType = TypeName();
        const std::string_view name = Identifier();
        CheckNewMember(type, name, access);
        type.AddField(FieldDecl{std::string(name), WidenUtf8(name), fieldType.type,
                                ZeroValue(fieldType), access});
        values.push_back(ZeroValue(fieldType));
        const size_t nField = type.fields.size() - 1;
        if (AcceptKeyword("IS"))
            IsReference(scope, type.fields[nField], access, nField, pNode, values[nField]);
        else if (access == FieldAccess::Field || access == FieldAccess::ExposedField)
            FieldValueInto(scope, fieldType, values[nField], NodeContext::ScriptField);
    }

    const FieldTypeInfo& TypeName() {
        const std::string_view name = Identifier();
        const FieldTypeInfo* pType = FindFieldType(name);
        if (!pType)
            Fail("unknown field type " + Quoted(name));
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
            CheckNewMember(*spType, fieldName, *pAccess);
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
            if (m_bRules && bodyNodes.empty())
                FailAt(pBody - 1, "PROTO " + Quoted(name) + " has no node in its body");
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
    void ExpandBody(const ProtoDef& def, const std::vector<FieldValue>& values,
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
        const auto it = scope.defs.find(name);
        if (it == scope.defs.end())
            Fail("ROUTE names " + Quoted(name) + ", which no DEF in this scope names");
        Expect('.');
        SkipSpace();
        return it->second;
    }

    void ResolveRoutes(Scope& scope) {
        for (const PendingRoute& route : scope.routes) {
            const NodeType& fromType = route.spFrom->Type();
            const NodeType& toType = route.spTo->Type();
            const int nFrom = fromType.FindEventOut(route.fromEvent);
            if (nFrom < 0)
                FailAt(route.pFrom, fromType.name + " has no eventOut " + Quoted(route.fromEvent));
            const int nTo = toType.FindEventIn(route.toEvent);
            if (nTo < 0)
                FailAt(route.pTo, toType.name + " has no eventIn " + Quoted(route.toEvent));
            const VrmlFieldType fromFieldType = fromType.fields[static_cast<size_t>(nFrom)].type;
            const VrmlFieldType toFieldType = toType.fields[static_cast<size_t>(nTo)].type;
            if (m_bRules && fromFieldType != toFieldType)
                FailAt(route.pTo, std::string("ROUTE from ") + FieldTypeOf(fromFieldType).pszName +
                                      " to " + FieldTypeOf(toFieldType).pszName);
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
    const char* m_begin;
    const char* m_p;
    const char* m_end;
    const char* m_pToken = m_begin;
    bool m_bRules;
    int m_nDepth = 0;
    size_t m_nNodes = 0;
    std::vector<NodeObject*> m_building;       // nodes whose bodies are being read
    std::vector<std::string_view> m_declaring; // prototypes whose declarations are being read
};

// Windows editors such as Notepad start UTF-8 files with a byte order mark; the header follows it.
std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

// The first byte that is not valid UTF-8 (overlong forms and surrogates included), or with
// bControls a control character other than tab and line ends; null when there is none.
// Comments are whitespace whatever they hold, so their bytes are not checked, and strings may
// hold Latin-1 text (read as such): exporters and editors often leave it in both.
const char* FirstInvalidByte(std::string_view text, bool bControls) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool bInString = false;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '#' && !bInString) {
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
            continue;
        }
        if (c < 0x80) {
            if (bControls && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            if (c == '"')
                bInString = !bInString;
            else if (c == '\\' && bInString && end - p > 1 && (p[1] == '"' || p[1] == '\\'))
                ++p;
            ++p;
            continue;
        }
        // The length of the sequence and the range of its second byte.
        int nLength = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            nLength = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nLength = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nLength = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool bValid = nLength != 0 && end - p >= nLength && p[1] >= lo && p[1] <= hi;
        for (int i = 2; bValid && i < nLength; ++i)
            bValid = (p[i] & 0xC0) == 0x80;
        if (!bValid && !bInString)
            break;
        p += bValid ? nLength : 1;
    }
    return p < end ? reinterpret_cast<const char*>(p) : nullptr;
}

} // namespace

bool HasVrmlHeader(std::string_view text) {
    text = WithoutByteOrderMark(text);
    if (text.substr(0, kHeader.size()) != kHeader)
        return false;
    const std::string_view rest = text.substr(kHeader.size());
    return rest.empty() || rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r';
}

std::vector<CComPtr<INodeObject>> ParseVrmlScene(const EngineStatePtr& spState,
                                                 std::string_view text, VrmlChecks checks) {
    text = WithoutByteOrderMark(text);
    Parser parser(spState, text, checks);
    if (!HasVrmlHeader(text))
        parser.FailAt(text.data(),
                      "not VRML97 text: the first line must be " + std::string(kHeader));
    if (text.size() >= INT32_MAX)
        parser.FailAt(text.data(), "file too large");
    if (const char* pBad = FirstInvalidByte(text, checks == VrmlChecks::Rules))
        parser.FailAt(pBad, static_cast<unsigned char>(*pBad) < 0x80 ? "control character"
                                                                     : "invalid UTF-8");
    return parser.Scene();
}

FieldValue ParseVrmlFieldValue(const FieldTypeInfo& type, std::string_view text) {
    return Parser(nullptr, text, VrmlChecks::Rules).Value(type);
}

} // namespace standin
