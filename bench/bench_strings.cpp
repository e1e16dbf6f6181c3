// The string utilities against two baselines on the same inputs in the same run, for texts of 64
// and 4096 code units:
// - raw: Boost String Algorithms on std::wstring, nothing else;
// - signature: the same Boost call plus what the public signature costs any implementation on
//   top of it (the by-value CString and list arguments are copied in, and a text or list result
//   is built as CStrings).
// "library / signature" is the cost that is ours; "signature cost" is what the interface itself
// adds to Boost's time. The inputs hold no NUL, so the library sees them whole.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include <boost/algorithm/string.hpp>

#include "BenchHarness.h"
#include "VelmoraBase.h"
#include "strings/TextRange.h"

namespace {

// A pattern repeated up to nLength code units.
std::wstring MakeText(const wchar_t* pattern, size_t nLength) {
    std::wstring text;
    while (text.size() < nLength)
        text += pattern;
    text.resize(nLength);
    return text;
}

// Words of mixed length, most of them short enough for std::wstring to keep without allocating.
const wchar_t kWords[] = L"Velmora viewer, scene; node field value. Transform shape appearance "
                         L"material, texture coordinate index; ";
// Longer pieces, such as paths, that std::wstring has to allocate as CString always does.
const wchar_t kPaths[] = L"models\\scene\\hull.wrl models\\scene\\bridge_deck.wrl ";

// One input in both forms, built before timing.
struct Input {
    explicit Input(std::wstring text) : w(std::move(text)), c(w.c_str()) {}
    std::wstring w;
    CString c;
};

std::vector<std::wstring> Words(const std::wstring& text) {
    std::vector<std::wstring> words;
    boost::algorithm::split(words, text, boost::algorithm::is_any_of(L" "));
    return words;
}

// A result as the signature hands it back: text as a CString, anything else as it is.
template <class T> T AsSignatureResult(T value) {
    return value;
}
CString AsSignatureResult(const std::wstring& text) {
    return CString(text.data(), static_cast<int>(text.size()));
}

// The raw Boost call behind a call boundary that takes the utility's arguments by value.
template <class Work, class... Arguments>
__attribute__((noinline)) auto WithSignatureCost(const Work& work, Arguments... arguments) {
    (bench::KeepAlive(arguments), ...);
    return AsSignatureResult(work());
}

class Runner {
public:
    explicit Runner(size_t nLength) : m_nIterations(nLength > 1000 ? 1000 : 20000) {}

    // The machine is shared: the three take turns over several rounds, and each keeps its best
    // median, so that a busy moment does not land on one side only.
    template <class Raw, class Signature, class Library>
    void Compare(const char* name, Raw raw, Signature signature, Library library) {
        double rawSeconds = 1e9, signatureSeconds = 1e9, librarySeconds = 1e9;
        const auto median = [&](auto& call) {
            return bench::MedianSeconds([&] { bench::KeepAlive(call()); }, m_nIterations, 5);
        };
        for (int round = 0; round < 7; ++round) {
            rawSeconds = std::min(rawSeconds, median(raw));
            signatureSeconds = std::min(signatureSeconds, median(signature));
            librarySeconds = std::min(librarySeconds, median(library));
        }
        std::printf("| %-28s | %9.3f | %9.3f | %9.3f | %5.2fx | %5.2fx | %5.2fx |\n", name,
                    rawSeconds * 1e6, signatureSeconds * 1e6, librarySeconds * 1e6,
                    librarySeconds / signatureSeconds, librarySeconds / rawSeconds,
                    (signatureSeconds - rawSeconds) / rawSeconds);
        std::fflush(stdout);
    }

private:
    int m_nIterations;
};

void PrintHeader(size_t nLength) {
    std::printf("\nString utilities, text of %u code units (times in us)\n"
                "| %-28s | %9s | %9s | %9s | %6s | %6s | %6s |\n"
                "|---|---|---|---|---|---|---|\n",
                static_cast<unsigned>(nLength), "case", "raw", "signature", "library", "lib/sig",
                "lib/raw", "sig cost");
}

void RunFamilies(size_t nLength) {
    namespace ba = boost::algorithm;
    const Input text(MakeText(kWords, nLength)), paths(MakeText(kPaths, nLength));
    // The same text with a searched word in its middle.
    std::wstring withWord = text.w;
    withWord.replace(nLength / 2, 5, L"QUUXZ");
    const Input middled(withWord), search(L"QUUXZ"), lettersOnly(std::wstring(nLength, L'v'));
    const std::vector<std::wstring> words = Words(text.w), pathList = Words(paths.w);
    std::vector<CString> vecWords, vecPaths;
    for (const std::wstring& w : words)
        vecWords.emplace_back(w.c_str());
    for (const std::wstring& w : pathList)
        vecPaths.emplace_back(w.c_str());
    const Input separators(L" ,;."), uv(L"uv"), velmora(L"Velmora"), quux(L"quux"), end(L"end"),
        comma(L", "), space(L" ");

    CVelmoraBase host(nullptr);
    Runner run(nLength);
    PrintHeader(nLength);

    // One row: the raw Boost call, the same behind the signature with the utility's CString
    // arguments, and the utility.
    const auto compare = [&](const char* name, auto raw, auto library, const auto&... arguments) {
        run.Compare(
            name, raw, [&] { return WithSignatureCost(raw, arguments...); }, library);
    };
    compare(
        "To_Upper_lower", [&] { return ba::to_upper_copy(text.w, std::locale()); },
        [&] { return host.To_Upper_lower(text.c, true); }, text.c);
    compare(
        "Is_Alpha", [&] { return ba::all(lettersOnly.w, ba::is_alpha()); },
        [&] { return host.Is_Alpha(lettersOnly.c); }, lettersOnly.c);
    compare(
        "Is_Any_Of", [&] { return ba::all(lettersOnly.w, ba::is_any_of(uv.w)); },
        [&] { return host.Is_Any_Of(lettersOnly.c, uv.c); }, lettersOnly.c, uv.c);
    compare(
        "Is_Equal (ignoring case)",
        [&] { return ba::to_upper_copy(text.w) == ba::to_upper_copy(middled.w); },
        [&] { return host.Is_Equal(text.c, middled.c, true); }, text.c, middled.c);
    compare(
        "Trim_Alpha", [&] { return ba::trim_copy_if(text.w, ba::is_alpha()); },
        [&] { return host.Trim_Alpha(text.c, 0); }, text.c);
    compare(
        "Trim_Any_Of", [&] { return ba::trim_left_copy_if(text.w, ba::is_any_of(velmora.w)); },
        [&] { return host.Trim_Any_Of(text.c, velmora.c, -1); }, text.c, velmora.c);
    compare(
        "Find_First",
        [&] { return ba::find_first(middled.w, search.w).begin() - middled.w.begin(); },
        [&] { return host.Find_First(middled.c, search.c); }, middled.c, search.c);
    compare(
        "Find_Nth(-1)",
        [&] { return ba::find_nth(middled.w, search.w, -1).begin() - middled.w.begin(); },
        [&] { return host.Find_Nth(middled.c, search.c, -1); }, middled.c, search.c);
    compare(
        "Find_Head", [&] { return boost::copy_range<std::wstring>(ba::find_head(text.w, -8)); },
        [&] { return host.Find_Head(text.c, -8); }, text.c);
    compare(
        "Replace_Nth", [&] { return ba::replace_nth_copy(middled.w, search.w, 0, quux.w); },
        [&] { return host.Replace_Nth(middled.c, search.c, quux.c, 0); }, middled.c, search.c,
        quux.c);
    compare(
        "Replace_Tail", [&] { return ba::replace_tail_copy(text.w, 8, end.w); },
        [&] { return host.Replace_Tail(text.c, end.c, 8); }, text.c, end.c);
    compare(
        "Erase_All", [&] { return ba::erase_all_copy(text.w, comma.w); },
        [&] { return host.Erase_All(text.c, comma.c); }, text.c, comma.c);
    compare(
        "Erase_Head", [&] { return ba::erase_head_copy(text.w, 8); },
        [&] { return host.Erase_Head(text.c, 8); }, text.c);

    // Split's list result: the signature makes every piece a CString in the caller's list.
    const auto compareSplit = [&](const char* name, const Input& input, const Input& seps) {
        const auto split = [&] {
            std::vector<std::wstring> parts;
            ba::split(parts, input.w, ba::is_any_of(seps.w), ba::token_compress_on);
            return parts;
        };
        run.Compare(
            name, [&] { return split().size(); },
            [&] {
                std::vector<CString> parts;
                const auto toList = [&] {
                    for (const std::wstring& part : split())
                        parts.emplace_back(part.data(), static_cast<int>(part.size()));
                    return parts.size();
                };
                return WithSignatureCost(toList, input.c, seps.c);
            },
            [&] {
                std::vector<CString> parts;
                host.Split(input.c, seps.c, parts, true);
                return parts.size();
            });
    };
    compareSplit("Split, words", text, separators);
    compareSplit("Split, paths", paths, space);
    compare(
        "Join, words", [&] { return ba::join(words, space.w); },
        [&] { return host.Join(vecWords, space.c); }, vecWords, space.c);
    compare(
        "Join, paths", [&] { return ba::join(pathList, space.w); },
        [&] { return host.Join(vecPaths, space.c); }, vecPaths, space.c);
}

// The first-NUL scan that a string pays once when its buffer does not know its visible length,
// against the runtime's wmemchr (raw); the signature column repeats wmemchr.
void RunNulScan() {
    std::printf("\nFirst-NUL scan of a text without NUL (times in us)\n");
    for (const size_t nLength : {size_t{64}, size_t{4096}}) {
        const std::wstring text(nLength, L'v');
        const auto viaWmemchr = [&] {
            const wchar_t* nul = std::wmemchr(text.data(), L'\0', text.size());
            return nul ? static_cast<size_t>(nul - text.data()) : text.size();
        };
        char name[40];
        std::snprintf(name, sizeof name, "%u code units", static_cast<unsigned>(nLength));
        Runner(nLength).Compare(name, viaWmemchr, viaWmemchr,
                                [&] { return velmora::LengthBeforeNul(text.data(), text.size()); });
    }
}

} // namespace

int main() {
    RunFamilies(64);
    RunFamilies(4096);
    RunNulScan();
    return 0;
}
