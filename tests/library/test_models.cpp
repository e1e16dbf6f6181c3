// Model loading: files read into streams (plain, and packed through a model reader), models
// built by the stand-in engine, and their root nodes added to the scene and named.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCom.h"
#include "TestData.h"
#include "VelmoraBase.h"
#include "atl/AtlResource.h"
#include "reader/ModelReader.h"
#include "reader/PackedModel.h"
#include "viewer/engine/EngineTestHooks.h"
#include "viewer/engine/StandinEngine.h"

namespace {

// The 16 bytes that Packed puts before the content and that FakeModelReader::ReadPackedFile erases
// again. The CreateStreamFromFile cases expect the buffer handed to the reader to be the file's
// size less these bytes: m_nBufferBytes must equal kText.size().
constexpr char kPackedHeader[16] = {'P', 'A', 'C', 'K', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Three roots in this order: a Part named "crane", a Group with no _object_name_ field, and a Part
// named "barge". The count of 3 and that order are what the naming, refusal and fetch tests trace
// through.
constexpr char kTwoParts[] = R"(#VRML V2.0 utf8
PROTO Part [ field SFString _object_name_ "" field SFVec3f size 1 1 1 ] {
  Shape { geometry Box { size IS size } }
}
Part { _object_name_ "crane" }
Group { }
Part { _object_name_ "barge" }
)";
// Only the header line, so the model built from it has no roots at all.
constexpr char kNoRoots[] = "#VRML V2.0 utf8\n";

// A model reader for the packed form of these tests: a 16-byte header, then the content as it
// is. It counts its calls and can fail or hand back a buffer of its own.
class FakeModelReader : public FakeComObject<IModelReader> {
public:
    // Fill copies into the caller's buffer. ReplaceLonger and ReplaceShorter free that buffer and
    // allocate a new one 8 bytes longer or half as long. Fail returns E_FAIL without touching the
    // buffer.
    enum Behaviour { Fill, ReplaceLonger, ReplaceShorter, Fail };
    Behaviour m_behaviour = Fill;
    // The tests reset this before each case, then compare it with the number of reader calls they
    // expect.
    int m_nCalls = 0;
    // Recorded before the behaviour is applied, so even a Fail call reports the size of the buffer
    // it was offered.
    UINT m_nBufferBytes = 0;

    // Reads the byte length of *pbstrContent first, so the caller must pass an allocated BSTR
    // whose size is the number of content bytes it wants. The file is read whole and its first
    // sizeof kPackedHeader bytes are dropped.
    HRESULT STDMETHODCALLTYPE ReadPackedFile(BSTR bstrPath, BSTR* pbstrContent) override {
        ++m_nCalls;
        m_nBufferBytes = ::SysStringByteLen(*pbstrContent);
        if (m_behaviour == Fail)
            return E_FAIL;
        std::ifstream file(bstrPath, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(file)), {});
        // erase clamps the count, so a file shorter than the header is left empty rather than
        // throwing.
        content.erase(0, sizeof kPackedHeader);
        if (m_behaviour == Fill) {
            std::memcpy(*pbstrContent, content.data(), m_nBufferBytes);
            return S_OK;
        }
        // For kText (26 bytes), ReplaceLonger yields 34 bytes (the text plus 8 '\n'), and the case
        // still expects kText as the stream content. ReplaceShorter yields 13 bytes, and that case
        // expects failure.
        const UINT nBytes = m_behaviour == ReplaceLonger ? m_nBufferBytes + 8 : m_nBufferBytes / 2;
        content.resize(nBytes, '\n');
        ::SysFreeString(*pbstrContent);
        *pbstrContent = ::SysAllocStringByteLen(content.data(), nBytes);
        return S_OK;
    }
};

// The stand-in engine behind a model whose count, or the fetch of chosen elements, fails; the
// engine's other calls reach the stand-in.
class FaultyModelEngine : public FakeComObject<IEngine> {
public:
    // Wraps the model the inner engine built, passing calls through unless told to fail. It
    // records every index asked for, so a test can check which roots were tried and in what order.
    class Model : public FakeComObject<IMFNodeObject> {
    public:
        CComPtr<IMFNodeObject> m_spModel;
        bool m_bCountFails = false;
        std::set<LONG> m_failingElements;
        // Every index passed to get_Element, in call order, including those that failed.
        std::vector<LONG> m_fetched;

        HRESULT STDMETHODCALLTYPE get_Count(LONG* pnCount) override {
            return m_bCountFails ? E_FAIL : m_spModel->get_Count(pnCount);
        }
        // *ppNode is nulled before either branch, so a failed fetch always hands back null.
        HRESULT STDMETHODCALLTYPE get_Element(LONG nIndex, INodeObject** ppNode) override {
            m_fetched.push_back(nIndex);
            *ppNode = nullptr;
            return m_failingElements.count(nIndex) ? E_FAIL
                                                   : m_spModel->get_Element(nIndex, ppNode);
        }
    };

    explicit FaultyModelEngine(IEngine* pEngine) : m_spEngine(pEngine) {}

    // One embedded object reused for every model this engine hands out. Its reference count is
    // checked rather than it being destroyed, so callers must release it back to 1.
    Model m_model;

    HRESULT STDMETHODCALLTYPE get_Nodes(INodesCollection** ppNodes) override {
        return m_spEngine->get_Nodes(ppNodes);
    }
    // Drops any previous inner model, then delegates. On failure it returns the inner HRESULT with
    // *ppModel null. On success it hands out m_model with one added reference.
    HRESULT STDMETHODCALLTYPE CreateNodesFromStream(IStream* pStream,
                                                    IMFNodeObject** ppModel) override {
        *ppModel = nullptr;
        m_model.m_spModel.Release();
        const HRESULT hr = m_spEngine->CreateNodesFromStream(pStream, &m_model.m_spModel);
        if (FAILED(hr))
            return hr;
        *ppModel = &m_model;
        m_model.AddRef();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Seed(IUnknown** ppSeed) override {
        return m_spEngine->get_Seed(ppSeed);
    }

private:
    CComPtr<IEngine> m_spEngine;
};

// Builds the packed form the way ReadPackedFile expects to undo it: header, then content
// unchanged.
std::string Packed(const std::string& content) {
    return std::string(kPackedHeader, sizeof kPackedHeader) + content;
}

// Sizes a buffer from Stat, rewinds, and reads it all. It trims to the bytes actually read and
// leaves the seek position after them, so callers that pass the stream on must rewind.
std::string StreamContent(IStream* pStream) {
    STATSTG stat{};
    // STATFLAG_NONAME asks for no name, so there is no pwcsName to free here.
    pStream->Stat(&stat, STATFLAG_NONAME);
    std::string content(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    // A value-initialised LARGE_INTEGER is offset 0, so this seeks to the start.
    pStream->Seek({}, STREAM_SEEK_SET, nullptr);
    ULONG nRead = 0;
    pStream->Read(content.data(), static_cast<ULONG>(content.size()), &nRead);
    content.resize(nRead);
    return content;
}

// Node names are expected as '$' followed by a number; _wtoi of "$12" skips the '$' and yields 12.
int NameNumber(const CString& strName) {
    EXPECT_EQ(strName[0], L'$') << strName.GetString();
    return _wtoi(strName.GetString() + 1);
}

class ModelsTest : public ::testing::Test {
protected:
    CVelmoraBase m_host{nullptr};
    // The host holds it through m_spModelReader; TearDown expects m_nRefs back at 1 once the host
    // lets go, so any reference the host kept would show there.
    FakeModelReader m_reader;
    CComPtr<IEngine> m_spEngine;
    CComPtr<IEngineTestHooks> m_spHooks;
    CComPtr<INodesCollection> m_spNodes;
    std::wstring m_folder;
    std::vector<std::wstring> m_files;

    // Each process gets its own folder under the temp path. CreateDirectoryW failing because the
    // folder already exists is not checked. The fixture engine, its test hooks and its scene
    // collection are shared by most tests.
    void SetUp() override {
        wchar_t szTemp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, szTemp);
        m_folder = std::wstring(szTemp) + L"velmora_models_" +
                   std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        m_host.m_spModelReader = &m_reader;
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&m_spEngine));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine.QueryInterface(&m_spHooks));
        ASSERT_HRESULT_SUCCEEDED(m_spEngine->get_Nodes(&m_spNodes));
    }
    // Deletes only files made through File. RemoveDirectoryW quietly fails if anything else is
    // left in the folder.
    void TearDown() override {
        for (const std::wstring& file : m_files)
            ::DeleteFileW(file.c_str());
        ::RemoveDirectoryW(m_folder.c_str());
        m_host.m_spModelReader.Release();
        EXPECT_EQ(m_reader.m_nRefs, 1);
    }
    // Writes the bytes and records the path for TearDown. Writing the same name again overwrites
    // it and records a second copy, which only costs a failed second delete.
    CString File(const wchar_t* pszName, const std::string& content) {
        const std::wstring path = m_folder + pszName;
        std::ofstream(path.c_str(), std::ios::binary).write(content.data(), content.size());
        m_files.push_back(path);
        return path.c_str();
    }
    // Extends a file to nSize bytes without writing them (the file is marked sparse where the
    // file system needs that to leave the new range unallocated).
    static bool ExtendSparse(const CString& strPath, ULONGLONG nSize) {
        // If the open fails, the DeviceIoControl call below just fails, and the `file &&` test
        // makes the function return false.
        CUniqueFile file(::CreateFileW(strPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        // The sparse request's result is ignored: where the file system cannot mark the file
        // sparse, the extension is still attempted.
        DWORD nReturned = 0;
        ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &nReturned,
                          nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(nSize);
        // Moving the pointer to nSize and setting the end there gives the file that size without
        // writing to it.
        return file && ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) &&
               ::SetEndOfFile(file.get());
    }
    // Returns -1 when get_Count fails without writing its result.
    LONG SceneNodes() {
        LONG n = -1;
        m_spNodes->get_Count(&n);
        return n;
    }
};

// What CreateStreamFromFile leaves in hGlobal: the sentinel, null, or the stream's block.
enum class Block { Untouched, Null, Stream };

// One CreateStreamFromFile scenario: how the file is made, how the reader behaves, and what the
// call must return, leave in its out-parameters and read through the reader.
struct StreamCase {
    const char* name;
    const wchar_t* pszFile; // null: no file
    std::string content;
    bool bPacked;
    FakeModelReader::Behaviour behaviour;
    // Expected return value of CreateStreamFromFile.
    bool bResult;
    // Expected state of hGlobal, checked only on failure.
    Block block;
    // Expected bytes of the returned stream, checked only on success.
    std::string expected;
    // Expected reader calls; 0 means the call must decide before reaching the reader.
    int nReaderCalls;
    // Non-zero: the file is then extended, sparse, to this size.
    ULONGLONG nSparseSize = 0;
};

// Files this large would be taken for their last bytes by a 32-bit size.
constexpr ULONGLONG kFourGiB = 1ULL << 32;

// 26 bytes: a 16-byte header line and a 10-byte Group line.
const std::string kText = "#VRML V2.0 utf8\nGroup { }\n";

// The sparse sizes are chosen so that the low 32 bits equal a valid file. For the plain case, 2^32
// + 26 truncates to 26, which is kText. For the packed case, 2^32 + 16 + 26 truncates to 42, which
// is Packed(kText). Both must fail with hGlobal nulled and without a reader call.
const StreamCase kStreamCases[] = {
    {"plain file", L"plain.wrl", kText, false, FakeModelReader::Fill, true, Block::Stream, kText,
     0},
    {"packed file", L"packed.pck", Packed(kText), true, FakeModelReader::Fill, true, Block::Stream,
     kText, 1},
    {"reader hands back a longer buffer", L"longer.pck", Packed(kText), true,
     FakeModelReader::ReplaceLonger, true, Block::Stream, kText, 1},
    {"no file, plain", nullptr, "", false, FakeModelReader::Fill, false, Block::Untouched, "", 0},
    {"no file, packed", nullptr, "", true, FakeModelReader::Fill, false, Block::Untouched, "", 0},
    {"zero bytes, plain", L"empty.wrl", "", false, FakeModelReader::Fill, false, Block::Untouched,
     "", 0},
    {"zero bytes, packed", L"empty.pck", "", true, FakeModelReader::Fill, false, Block::Untouched,
     "", 0},
    {"header only, packed", L"header.pck", Packed(""), true, FakeModelReader::Fill, false,
     Block::Untouched, "", 0},
    {"reader fails", L"damaged.pck", Packed(kText), true, FakeModelReader::Fail, false,
     Block::Untouched, "", 1},
    {"reader hands back too few bytes", L"short.pck", Packed(kText), true,
     FakeModelReader::ReplaceShorter, false, Block::Untouched, "", 1},
    {"4 GiB and more, plain", L"huge.wrl", kText, false, FakeModelReader::Fill, false, Block::Null,
     "", 0, kFourGiB + kText.size()},
    {"4 GiB and more, packed", L"huge.pck", Packed(kText), true, FakeModelReader::Fill, false,
     Block::Null, "", 0, kFourGiB + sizeof kPackedHeader + kText.size()},
};

// Each case resets the reader's count and behaviour before use. Cases without a file name point at
// a path in the folder that is never created.
TEST_F(ModelsTest, CreateStreamFromFile) {
    for (const StreamCase& c : kStreamCases) {
        m_reader.m_nCalls = 0;
        m_reader.m_behaviour = c.behaviour;
        const CString strPath =
            c.pszFile ? File(c.pszFile, c.content) : CString((m_folder + L"missing.wrl").c_str());
        if (c.nSparseSize) {
            ASSERT_TRUE(ExtendSparse(strPath, c.nSparseSize)) << c.name;
        }
        // Values no call can return, so any write to the out-parameters shows.
        IStream* const pSentinelStream = reinterpret_cast<IStream*>(0x5EAF00D);
        void* const pSentinelBlock = reinterpret_cast<void*>(0xB10CC);
        IStream* pStream = pSentinelStream;
        void* hGlobal = pSentinelBlock;
        EXPECT_EQ(m_host.CreateStreamFromFile(m_spEngine, strPath, &pStream, hGlobal, c.bPacked),
                  c.bResult)
            << c.name;
        EXPECT_EQ(m_reader.m_nCalls, c.nReaderCalls) << c.name;
        // The buffer offered to the reader is the file's size less the header (26 bytes here), in
        // failing cases too.
        if (c.nReaderCalls) {
            EXPECT_EQ(m_reader.m_nBufferBytes, kText.size()) << c.name;
        }
        if (!c.bResult) {
            EXPECT_EQ(pStream, pSentinelStream) << c.name;
            // Failures leave hGlobal alone, except the 4 GiB cases, which must set it to null.
            EXPECT_EQ(hGlobal, c.block == Block::Null ? nullptr : pSentinelBlock) << c.name;
            continue;
        }
        ASSERT_NE(pStream, pSentinelStream) << c.name;
        CComPtr<IStream> spStream;
        // Attach takes over the reference returned through pStream without adding another.
        spStream.Attach(pStream);
        HGLOBAL hStreamBlock = nullptr;
        ::GetHGlobalFromStream(spStream, &hStreamBlock);
        EXPECT_EQ(hGlobal, hStreamBlock) << c.name;
        EXPECT_EQ(StreamContent(spStream), c.expected) << c.name;
    }
}

// A file whose reported size is larger than what can be read from it (on Wine, a kernel
// attribute file: 4096 bytes by its size, a few by reading) fails instead of loading half. No
// file the test could make reads short: Wine does not hold a read back at a locked byte range.
TEST_F(ModelsTest, AShortReadFailsAndFreesTheBlock) {
    // Reached only through a drive mapped onto a Linux file system; the test skips when it is not
    // there.
    const CString strPath = L"Z:\\sys\\kernel\\uevent_seqnum";
    if (::GetFileAttributesW(strPath) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "needs Linux's sysfs through Wine's drive Z: (a file whose size exceeds "
                        "what it reads); not there";
    IStream* pStream = nullptr;
    void* hGlobal = reinterpret_cast<void*>(0xB10CC);
    // The call must report failure, leave pStream null and set hGlobal to null rather than leave
    // the block in place.
    EXPECT_FALSE(m_host.CreateStreamFromFile(m_spEngine, strPath, &pStream, hGlobal, false));
    EXPECT_EQ(pStream, nullptr);
    EXPECT_EQ(hGlobal, nullptr);
}

TEST_F(ModelsTest, CreateModelFromStream) {
    const CString strPlain = File(L"two.wrl", kTwoParts);
    const CString strPacked = File(L"two.pck", Packed(kTwoParts));
    // Each path is tried with the right and the wrong packed flag; a mismatch must yield no model.
    const struct {
        const CString& strPath;
        bool bPacked;
        bool bModel;
    } cases[] = {
        {strPlain, false, true},
        {strPacked, true, true},
        {strPacked, false, false},
        {strPlain, true, false}, // the reader hands back text without its header
    };
    for (const auto& c : cases) {
        CComPtr<IMFNodeObject> spModel =
            m_host.CreateModelFromStream(m_spEngine, c.strPath, c.bPacked);
        // Compares whether a model came back, not which one.
        EXPECT_EQ(!!spModel, c.bModel) << c.strPath.GetString() << " packed " << c.bPacked;
        LONG nCount = 0;
        if (spModel)
            spModel->get_Count(&nCount);
        // Three roots from kTwoParts, or zero when there is no model to count.
        EXPECT_EQ(nCount, c.bModel ? 3 : 0);
    }
    // A null engine must yield no model for a file that loads otherwise.
    EXPECT_FALSE(m_host.CreateModelFromStream(nullptr, strPlain, false));
}

// The stream the engine gets: the file's bytes, and the file's full path as the name its Stat
// gives when a name is asked for (and only then), so that the model's relative urls can be
// taken from the file's folder.
TEST_F(ModelsTest, TheEngineGetsTheFilesBytesUnderTheFilesName) {
    // Records what the host's stream shows the engine (its bytes and its Stat name in both forms),
    // then passes the stream on to the real engine.
    class StatRecordingEngine : public FakeComObject<IEngine> {
    public:
        explicit StatRecordingEngine(IEngine* pEngine) : m_spEngine(pEngine) {}
        std::string m_content;
        std::wstring m_name;
        bool m_bNoName = false; // Stat(STATFLAG_NONAME) left the name null

        HRESULT STDMETHODCALLTYPE CreateNodesFromStream(IStream* pStream,
                                                        IMFNodeObject** ppModel) override {
            STATSTG stat{};
            // A non-null value, so that a Stat which leaves pwcsName alone is told apart from one
            // that sets it to null.
            stat.pwcsName = reinterpret_cast<LPOLESTR>(this); // a sentinel
            EXPECT_HRESULT_SUCCEEDED(pStream->Stat(&stat, STATFLAG_NONAME));
            m_bNoName = stat.pwcsName == nullptr;
            // With STATFLAG_DEFAULT the name is allocated with CoTaskMemAlloc by COM convention,
            // so it is copied and then freed.
            EXPECT_HRESULT_SUCCEEDED(pStream->Stat(&stat, STATFLAG_DEFAULT));
            m_name = stat.pwcsName ? stat.pwcsName : L"";
            ::CoTaskMemFree(stat.pwcsName);
            m_content = StreamContent(pStream);
            // StreamContent leaves the position at the end, so the inner engine would read nothing
            // without this rewind.
            pStream->Seek({}, STREAM_SEEK_SET, nullptr);
            return m_spEngine->CreateNodesFromStream(pStream, ppModel);
        }
        HRESULT STDMETHODCALLTYPE get_Nodes(INodesCollection** ppNodes) override {
            return m_spEngine->get_Nodes(ppNodes);
        }
        HRESULT STDMETHODCALLTYPE get_Seed(IUnknown** ppSeed) override {
            return m_spEngine->get_Seed(ppSeed);
        }

    private:
        CComPtr<IEngine> m_spEngine;
    };
    StatRecordingEngine engine(m_spEngine);
    const CString strPath = File(L"named.wrl", kTwoParts);
    // Given relative to the current folder, named in full.
    wchar_t szCurrent[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, szCurrent);
    ::SetCurrentDirectoryW(m_folder.c_str());
    // The path is relative to m_folder, which is current only around this call; the old current
    // folder is restored right after.
    const CComPtr<IMFNodeObject> spModel =
        m_host.CreateModelFromStream(&engine, L"named.wrl", false);
    ::SetCurrentDirectoryW(szCurrent);
    EXPECT_TRUE(!!spModel);
    EXPECT_EQ(engine.m_content, kTwoParts);
    EXPECT_TRUE(engine.m_bNoName);
    // Compared without regard to case, since the full path may be spelled with different case than
    // m_folder.
    EXPECT_EQ(0, _wcsicmp(engine.m_name.c_str(), strPath))
        << std::string(engine.m_name.begin(), engine.m_name.end());
    // CreateStreamFromFile's own stream is as it was: a stream over the block, with no name.
    CComPtr<IStream> spStream;
    void* hGlobal = nullptr;
    // CComPtr's address-of operator requires spStream to be empty, which it is here.
    ASSERT_TRUE(m_host.CreateStreamFromFile(m_spEngine, strPath, &spStream, hGlobal, false));
    HGLOBAL hStreamBlock = nullptr;
    EXPECT_HRESULT_SUCCEEDED(::GetHGlobalFromStream(spStream, &hStreamBlock));
    EXPECT_EQ(hStreamBlock, hGlobal);
}

TEST_F(ModelsTest, RefusedBeforeReachingTheViewer) {
    FakeEngine engine; // strict: these paths must not reach the viewer
    const CString strPlain = File(L"two.wrl", kTwoParts);
    CComPtr<INodeObject> spNode;
    CString strNodeName = L"unchanged", strObjectName = L"unchanged";
    // An empty path is refused before the engine is used, even though the engine and collection
    // are given.
    EXPECT_FALSE(m_host.AddObjectFromModelFile(&engine, m_spNodes, L"", std::addressof(spNode),
                                               &strNodeName, &strObjectName));
    // A null engine or a null collection is refused; these calls use the overload without
    // out-parameters.
    EXPECT_FALSE(m_host.AddObjectFromModelFile(nullptr, m_spNodes, strPlain));
    EXPECT_FALSE(m_host.AddObjectFromModelFile(m_spEngine, nullptr, strPlain));
    // Early failures leave the out-parameters as they were.
    for (const wchar_t* pszName : {L"missing.wrl", L"empty.wrl"}) {
        // empty.wrl is created with zero bytes; missing.wrl is never created.
        const CString strPath = std::wcscmp(pszName, L"empty.wrl") == 0
                                    ? File(pszName, "")
                                    : CString((m_folder + pszName).c_str());
        EXPECT_FALSE(m_host.AddObjectFromModelFile(
            m_spEngine, m_spNodes, strPath, std::addressof(spNode), &strNodeName, &strObjectName));
    }
    // Both files fail before any packed attempt, so the reader count stays 0.
    EXPECT_EQ(m_reader.m_nCalls, 0) << "neither file reaches the reader";
    EXPECT_FALSE(spNode);
    EXPECT_STREQ(strNodeName, L"unchanged");
    EXPECT_STREQ(strObjectName, L"unchanged");
    EXPECT_EQ(SceneNodes(), 0);
    // The strict engine must hold no reference from any of these calls.
    EXPECT_EQ(engine.m_nRefs, 1);
}

TEST_F(ModelsTest, PlainAndPackedFilesLoad) {
    // Per case: the file to write, whether the host has a reader, and the expected result and
    // reader calls. The counts show that a VRML .wrl loads without the reader, while a .pck file
    // and a non-VRML .wrl each get one reader call.
    const struct {
        const wchar_t* pszFile;
        std::string content;
        bool bReader;
        bool bResult;
        int nReaderCalls;
    } cases[] = {
        {L"two.wrl", kTwoParts, true, true, 0},
        {L"two.pck", Packed(kTwoParts), true, true, 1},
        {L"two.pck", Packed(kTwoParts), false, false, 0},
        {L"notvrml.wrl", "solid cube\nendsolid\n", true, false, 1},
    };
    for (const auto& c : cases) {
        m_reader.m_nCalls = 0;
        // Setting nullptr releases the host's reference to m_reader. The last case sets it again,
        // which TearDown relies on.
        m_host.m_spModelReader = c.bReader ? &m_reader : nullptr;
        const LONG nBefore = SceneNodes();
        EXPECT_EQ(m_host.AddObjectFromModelFile(m_spEngine, m_spNodes, File(c.pszFile, c.content)),
                  c.bResult)
            << c.pszFile;
        EXPECT_EQ(m_reader.m_nCalls, c.nReaderCalls) << c.pszFile;
        // A successful load adds exactly one root to the scene.
        EXPECT_EQ(SceneNodes(), nBefore + (c.bResult ? 1 : 0)) << c.pszFile;
    }
}

// Each call adds and names one root. Refused adds and failed names change which root that is, and
// failed names use up name numbers.
TEST_F(ModelsTest, TheFirstRootThatIsAddedAndNamedEndsTheCall) {
    const CString strPath = File(L"two.wrl", kTwoParts);
    CComPtr<INodeObject> spFirst;
    CString strFirstName, strFirstObject;
    ASSERT_TRUE(m_host.AddObjectFromModelFile(
        m_spEngine, m_spNodes, strPath, std::addressof(spFirst), &strFirstName, &strFirstObject));
    EXPECT_STREQ(strFirstObject, L"crane");
    CUniqueBstr bstrName;
    ASSERT_TRUE(spFirst);
    // get_Name writes into the BSTR owned by bstrName, which frees it.
    spFirst->get_Name(bstrName.put());
    EXPECT_STREQ(bstrName.get(), strFirstName);

    // The first root is refused: the second (no object name of its own) is added and named.
    m_spHooks->RefuseNextAdds(1);
    CComPtr<INodeObject> spSecond;
    CString strSecondName, strSecondObject = L"stale";
    ASSERT_TRUE(m_host.AddObjectFromModelFile(m_spEngine, m_spNodes, strPath,
                                              std::addressof(spSecond), &strSecondName,
                                              &strSecondObject));
    EXPECT_EQ(NameNumber(strSecondName), NameNumber(strFirstName) + 1);
    // "stale" going to empty shows the object name is overwritten with the added node's own, which
    // the Group lacks.
    EXPECT_STREQ(strSecondObject, L"") << "the object name of the node added";
    EXPECT_FALSE(spSecond.IsEqualObject(spFirst));
    EXPECT_EQ(SceneNodes(), 2);

    // The first root is added but cannot be named: it stays, its number is used up.
    m_spHooks->FailNextNames(1);
    CString strThirdName;
    // Null node and object-name out-parameters are allowed.
    ASSERT_TRUE(m_host.AddObjectFromModelFile(m_spEngine, m_spNodes, strPath, nullptr,
                                              &strThirdName, nullptr));
    // The scene goes from 2 to 4 nodes: the crane stays unnamed, then the Group is added and
    // named. Its number is the second's plus 2 because the failed naming used one.
    EXPECT_EQ(NameNumber(strThirdName), NameNumber(strSecondName) + 2);
    EXPECT_EQ(SceneNodes(), 4);
}

TEST_F(ModelsTest, WhenNoRootIsAddedTheLastAttemptIsReported) {
    const CString strPath = File(L"two.wrl", kTwoParts);
    // All three roots are refused, so nothing is added and the call fails.
    m_spHooks->RefuseNextAdds(3);
    CComPtr<INodeObject> spNode;
    CString strNodeName = L"unchanged", strObjectName;
    EXPECT_FALSE(m_host.AddObjectFromModelFile(
        m_spEngine, m_spNodes, strPath, std::addressof(spNode), &strNodeName, &strObjectName));
    ASSERT_TRUE(spNode) << "the node fetched last";
    CString strOwnObject;
    // Reads the node's own _object_name_, proving spNode is the barge itself and not just a copy
    // of the reported name.
    m_host.OperatorSFStringFieldValue(L"_object_name_", spNode, strOwnObject, true);
    EXPECT_STREQ(strOwnObject, L"barge");
    EXPECT_STREQ(strObjectName, L"barge");
    EXPECT_STREQ(strNodeName, L"") << "no node got as far as naming";
    EXPECT_EQ(SceneNodes(), 0);

    // A model without roots tries nothing and reports nothing.
    spNode = nullptr;
    // Unlike the early failures in RefusedBeforeReachingTheViewer, a model with no roots clears
    // both names to empty, while spNode stays null.
    strNodeName = strObjectName = L"unchanged";
    EXPECT_FALSE(m_host.AddObjectFromModelFile(m_spEngine, m_spNodes, File(L"none.wrl", kNoRoots),
                                               std::addressof(spNode), &strNodeName,
                                               &strObjectName));
    EXPECT_FALSE(spNode);
    EXPECT_STREQ(strNodeName, L"");
    EXPECT_STREQ(strObjectName, L"");
}

// The viewer fails to count the model's roots, or to hand out some of them: a failed count
// ends the call at once with the out-parameters as they were; a root that cannot be fetched is
// passed over, and when none can be, nothing is reported.
TEST_F(ModelsTest, FailedCountOrElementFetches) {
    const CString strPath = File(L"two.wrl", kTwoParts);
    // The count failing means no fetch happens and nothing changes. All fetches failing means
    // indexes 0, 1 and 2 are tried and the names are cleared. A failure on index 0 only means the
    // Group at index 1 is added and named, which ends the call.
    const struct {
        const char* name;
        bool bCountFails;
        std::set<LONG> failingElements;
        bool bResult;
        std::vector<LONG> fetched;
        const wchar_t* pszNodeName; // null: "unchanged"; empty: set empty
        const wchar_t* pszObjectName;
        bool bNode;
        LONG nSceneNodes;
    } cases[] = {
        {"count fails", true, {}, false, {}, L"unchanged", L"unchanged", false, 0},
        {"every fetch fails", false, {0, 1, 2}, false, {0, 1, 2}, L"", L"", false, 0},
        {"the first fetch fails", false, {0}, true, {0, 1}, nullptr, L"", true, 1},
    };
    for (const auto& c : cases) {
        // A fresh engine per case, so each scene starts empty and the fixture's hooks play no
        // part.
        CComPtr<IEngine> spEngine;
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&spEngine));
        ASSERT_HRESULT_SUCCEEDED(spEngine->get_Nodes(&spNodes));
        // Lives on the stack, so its reference counts are checked, not relied on to destroy it.
        FaultyModelEngine engine(spEngine);
        engine.m_model.m_bCountFails = c.bCountFails;
        engine.m_model.m_failingElements = c.failingElements;
        CComPtr<INodeObject> spNode;
        CString strNodeName = L"unchanged", strObjectName = L"unchanged";
        EXPECT_EQ(m_host.AddObjectFromModelFile(&engine, spNodes, strPath, std::addressof(spNode),
                                                &strNodeName, &strObjectName),
                  c.bResult)
            << c.name;
        EXPECT_EQ(engine.m_model.m_fetched, c.fetched) << c.name;
        if (c.pszNodeName) {
            EXPECT_STREQ(strNodeName, c.pszNodeName) << c.name;
        } else {
            // A named node: only the '$' prefix is checked, since its number depends on the
            // engine.
            EXPECT_EQ(strNodeName[0], L'$') << c.name;
        }
        EXPECT_STREQ(strObjectName, c.pszObjectName) << c.name;
        EXPECT_EQ(!!spNode, c.bNode) << c.name;
        LONG nSceneNodes = -1;
        spNodes->get_Count(&nSceneNodes);
        EXPECT_EQ(nSceneNodes, c.nSceneNodes) << c.name;
        // Releases the node and the inner model so that only the objects' own references remain
        // for the checks below.
        spNode.Release();
        engine.m_model.m_spModel.Release();
        EXPECT_EQ(engine.m_nRefs, 1) << c.name;
        EXPECT_EQ(engine.m_model.m_nRefs, 1) << c.name;
    }
}

// Everything the loads took is given back once the scene's engine goes.
TEST_F(ModelsTest, ReferencesComeBack) {
    // The live count through the fixture's hooks must be the same before and after the scope, so
    // every object made by the loads inside is expected to be gone once the scope's pointers let
    // go.
    LONG nBefore = 0, nAfter = 0;
    m_spHooks->GetLiveObjectCount(&nBefore);
    {
        CComPtr<IEngine> spEngine;
        CComPtr<INodesCollection> spNodes;
        ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&spEngine));
        ASSERT_HRESULT_SUCCEEDED(spEngine->get_Nodes(&spNodes));
        const CString strPath = File(L"two.wrl", kTwoParts);
        const CString strPacked = File(L"two.pck", Packed(kTwoParts));
        // Plain, then packed, then plain again into the same scene.
        for (const CString& strFile : {strPath, strPacked, strPath}) {
            CComPtr<INodeObject> spNode;
            ASSERT_TRUE(
                m_host.AddObjectFromModelFile(spEngine, spNodes, strFile, std::addressof(spNode)));
        }
        CComPtr<IEngineTestHooks> spHooks;
        ASSERT_HRESULT_SUCCEEDED(spEngine.QueryInterface(&spHooks));
        // All three roots of the next load are refused, so a failed load is also checked for
        // leftovers.
        spHooks->RefuseNextAdds(3);
        EXPECT_FALSE(m_host.AddObjectFromModelFile(spEngine, spNodes, strPath));
    }
    m_spHooks->GetLiveObjectCount(&nAfter);
    EXPECT_EQ(nAfter, nBefore);
    // 1 plus the host's own reference through m_spModelReader.
    EXPECT_EQ(m_reader.m_nRefs, 2) << "the host's own reference only";
}

// The VRML97 files of the test data load as they are, and packed through the stand-in
// model reader once the plain attempt is refused; a damaged packed copy does not load.
TEST_F(ModelsTest, RealWorldFilesLoad) {
    // The test-data folder, to which the file names found below are appended.
    const std::wstring folder = TestDataPath(L"");
    const struct {
        const wchar_t* pszFile;
        const wchar_t* pszObjectName;
    } knownObjectNames[] = {{L"lamp_handwritten.wrl", L"Desk lamp"}, {L"box_minimal.wrl", L""}};
    CComPtr<IModelReader> spReader;
    // A reader made by standin::CreateStandinModelReader replaces m_reader for this test, so
    // packed files are really unpacked.
    ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinModelReader(&spReader));
    m_host.m_spModelReader = spReader;
    WIN32_FIND_DATAW found;
    HANDLE hFind = ::FindFirstFileW((folder + L"*.wrl").c_str(), &found);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE) << "no VRML files in the test data";
    int nFiles = 0;
    do {
        const std::wstring source = folder + found.cFileName;
        // Creates or empties the file and records it for deletion; PackModelFile then writes the
        // packed form into it.
        const CString strPacked = File(L"packed.pck", "");
        ASSERT_HRESULT_SUCCEEDED(standin::PackModelFile(source.c_str(), strPacked));
        std::string damaged;
        {
            std::ifstream packed(strPacked.GetString(), std::ios::binary);
            damaged.assign(std::istreambuf_iterator<char>(packed), {});
        }
        // Flips one bit of a byte past the middle of the packed copy; the copy made from it must
        // then fail to load.
        damaged[damaged.size() / 2 + 8] ^= 0x20;
        const CString strDamaged = File(L"damaged.pck", damaged);
        const struct {
            CString strPath;
            bool bLoads;
        } forms[] = {{source.c_str(), true}, {strPacked, true}, {strDamaged, false}};
        for (const auto& form : forms) {
            // A fresh engine per form, so each load starts from an empty scene.
            CComPtr<IEngine> spEngine;
            CComPtr<INodesCollection> spNodes;
            ASSERT_HRESULT_SUCCEEDED(standin::CreateStandinEngine(&spEngine));
            ASSERT_HRESULT_SUCCEEDED(spEngine->get_Nodes(&spNodes));
            CString strNodeName, strObjectName = L"unset";
            EXPECT_EQ(m_host.AddObjectFromModelFile(spEngine, spNodes, form.strPath, nullptr,
                                                    &strNodeName, &strObjectName),
                      form.bLoads)
                << found.cFileName << " as " << form.strPath.GetString();
            // Names are checked only for forms that load.
            if (!form.bLoads)
                continue;
            // A load must name its node, with the '$' prefix.
            EXPECT_EQ(strNodeName[0], L'$') << found.cFileName;
            for (const auto& known : knownObjectNames) {
                if (std::wcscmp(known.pszFile, found.cFileName) == 0) {
                    EXPECT_STREQ(strObjectName, known.pszObjectName) << found.cFileName;
                }
            }
        }
        ++nFiles;
    } while (::FindNextFileW(hFind, &found));
    ::FindClose(hFind);
    // The test data is expected to hold at least 5 VRML files, so a near-empty folder does not
    // pass unnoticed.
    EXPECT_GE(nFiles, 5);
}

} // namespace
