// Any bytes as VRML text: the header and byte checks, then every token read in turn by what it
// starts with, the way the parser meets them. Numbers are read by every number reader, words
// also as TRUE/FALSE, and the values after "image" as an SFImage.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "viewer/engine/VrmlTextReader.h"

namespace {

class TokenWalk : public standin::VrmlTextReader {
public:
    explicit TokenWalk(std::string_view text) : VrmlTextReader(text) {}

    void Run() {
        bool bImageNext = false;
        while (!AtEnd()) {
            const char* pStart = m_p;
            const char c = *m_p;
            if (bImageNext) {
                bImageNext = false;
                Try(pStart, [this] {
                    std::vector<int32_t> ints;
                    ImageInto(ints);
                    FUZZ_CHECK(ints.size() >= 3);
                    FUZZ_CHECK(ints.size() - 3 == static_cast<size_t>(int64_t{ints[0]} * ints[1]));
                });
            } else if (c == '"') {
                Try(pStart, [this] { String(); });
            } else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
                Try(pStart, [this] { Int32(); });
                Try(pStart, [this] { Real<double>(); });
                Try(pStart, [this] { Real<float>(); });
            } else if (Accept('[') || Accept(']') || Accept('{') || Accept('}')) {
                continue;
            } else if (!standin::kNotIdFirst[static_cast<unsigned char>(c)]) {
                if (c == 'T' || c == 'F')
                    Try(pStart, [this] { Bool(); });
                Try(pStart, [this, &bImageNext] { bImageNext = Identifier() == "image"; });
            }
            if (m_p == pStart)
                SkipToken(); // no reader takes it: go on after it
        }
    }

private:
    // Reads one token from pStart; a fault must name a place in the text, success must move on.
    template <class Read> void Try(const char* pStart, Read read) {
        m_p = pStart;
        try {
            read();
            FUZZ_CHECK(m_p > pStart && m_p <= m_end);
        } catch (const standin::VrmlSyntaxError& error) {
            FUZZ_CHECK(error.nLine >= 1 && error.nColumn >= 1 && !error.reason.empty());
            m_p = pStart;
        }
    }

    // Past the next separator-free run of bytes, or at least one byte.
    void SkipToken() {
        ++m_p;
        constexpr std::string_view kSeparators = " \t\r\n,#[]{}\"";
        while (m_p != m_end && kSeparators.find(*m_p) == std::string_view::npos)
            ++m_p;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    text = standin::WithoutByteOrderMark(text);
    standin::HasVrmlHeader(text);
    for (const bool bControls : {true, false}) {
        const char* pBad = standin::FirstInvalidByte(text, bControls);
        FUZZ_CHECK(!pBad || (pBad >= text.data() && pBad < text.data() + text.size()));
    }
    TokenWalk(text).Run();
    return 0;
}
