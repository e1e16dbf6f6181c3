// One field value as a declaration default or a field in a node gives it: the first byte picks
// the value type (its kind, and whether it is a list in brackets), the rest is the text. What a
// read returns must have the type's shape; what it refuses must name a place in the text. A
// list of numbers, which the parser reads in one loop of its own, must read as the same list
// read element by element: the same values, bit for bit, or the same refusal at the same place.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "viewer/engine/VrmlTextReader.h"

namespace {

enum class Kind { Bool, Int32, Float, Time, String, Image };

struct ValueType {
    Kind kind;
    int nComponents; // floats per element
    bool bMulti;
};

// SFImage has no list form; every other kind has a single and a list form.
constexpr ValueType kTypes[] = {
    {Kind::Bool, 1, false},  {Kind::Int32, 1, false},  {Kind::Int32, 1, true},
    {Kind::Float, 1, false}, {Kind::Float, 1, true},   {Kind::Float, 2, false},
    {Kind::Float, 2, true},  {Kind::Float, 3, false},  {Kind::Float, 3, true},
    {Kind::Float, 4, false}, {Kind::Float, 4, true},   {Kind::Time, 1, false},
    {Kind::Time, 1, true},   {Kind::String, 1, false}, {Kind::String, 1, true},
    {Kind::Image, 1, false},
};

struct Value {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<double> times;
    std::vector<std::string> strings;
};

class ValueReader : public standin::VrmlTextReader {
public:
    using VrmlTextReader::VrmlTextReader;

    // The whole text as one value of the type, as the parser reads a declaration default; with
    // bByElement, a list of numbers too is read one element at a time.
    Value Whole(const ValueType& type, bool bByElement) {
        Value value;
        if (!type.bMulti || !Accept('['))
            ElementInto(type, value);
        else if (!bByElement && type.kind == Kind::Int32)
            NumberListInto(value.ints, 1);
        else if (!bByElement && type.kind == Kind::Float)
            NumberListInto(value.floats, type.nComponents);
        else if (!bByElement && type.kind == Kind::Time)
            NumberListInto(value.times, 1);
        else
            while (Before(']'))
                ElementInto(type, value);
        SkipSpace();
        if (m_p != m_end)
            Fail("unexpected text after the value");
        return value;
    }

private:
    void ElementInto(const ValueType& type, Value& value) {
        switch (type.kind) {
        case Kind::Bool:
            value.ints.push_back(Bool());
            break;
        case Kind::Int32:
            value.ints.push_back(Int32());
            break;
        case Kind::Float:
            for (int i = 0; i < type.nComponents; ++i)
                value.floats.push_back(Real<float>());
            break;
        case Kind::Time:
            value.times.push_back(Real<double>());
            break;
        case Kind::String:
            value.strings.push_back(String());
            break;
        case Kind::Image:
            ImageInto(value.ints);
            break;
        }
    }
};

// The elements of the value: list entries, or 1 for a single value.
size_t ElementCount(const ValueType& type, const Value& value) {
    switch (type.kind) {
    case Kind::Bool:
    case Kind::Int32:
        return value.ints.size();
    case Kind::Float:
        FUZZ_CHECK(value.floats.size() % static_cast<size_t>(type.nComponents) == 0);
        return value.floats.size() / static_cast<size_t>(type.nComponents);
    case Kind::Time:
        return value.times.size();
    case Kind::String:
        return value.strings.size();
    case Kind::Image:
        break;
    }
    FUZZ_CHECK(value.ints.size() >= 3 && value.ints[2] >= 0 && value.ints[2] <= 4);
    FUZZ_CHECK(value.ints.size() - 3 ==
               static_cast<size_t>(int64_t{value.ints[0]} * value.ints[1]));
    return 1;
}

void CheckShape(const ValueType& type, const Value& value) {
    const size_t nElements = ElementCount(type, value);
    FUZZ_CHECK(type.bMulti || nElements == 1);
    if (type.kind == Kind::Bool)
        for (const int32_t n : value.ints)
            FUZZ_CHECK(n == 0 || n == 1);
}

template <class T> bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The value read, or the refusal.
struct Reading {
    Value value;
    std::optional<standin::VrmlSyntaxError> error;
};

Reading Read(const ValueType& type, std::string_view text, bool bByElement) {
    Reading reading;
    try {
        reading.value = ValueReader(text).Whole(type, bByElement);
        CheckShape(type, reading.value);
    } catch (const standin::VrmlSyntaxError& error) {
        FUZZ_CHECK(error.nLine >= 1 && error.nColumn >= 1 && !error.reason.empty());
        reading.error = error;
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0)
        return 0;
    const ValueType& type = kTypes[pData[0] % std::size(kTypes)];
    const std::string_view text(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    const Reading reading = Read(type, text, false);
    if (!type.bMulti ||
        (type.kind != Kind::Int32 && type.kind != Kind::Float && type.kind != Kind::Time))
        return 0;
    const Reading byElement = Read(type, text, true);
    FUZZ_CHECK(reading.error.has_value() == byElement.error.has_value());
    if (reading.error) {
        FUZZ_CHECK(reading.error->reason == byElement.error->reason);
        FUZZ_CHECK(reading.error->nLine == byElement.error->nLine);
        FUZZ_CHECK(reading.error->nColumn == byElement.error->nColumn);
    } else {
        FUZZ_CHECK(SameBits(reading.value.ints, byElement.value.ints));
        FUZZ_CHECK(SameBits(reading.value.floats, byElement.value.floats));
        FUZZ_CHECK(SameBits(reading.value.times, byElement.value.times));
    }
    return 0;
}
