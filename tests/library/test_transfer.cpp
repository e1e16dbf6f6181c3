// File transfer: the library's decisions against a recording component, and the stand-in
// component end to end against the nginx that the test scripts start (VELMORA_HTTP_PORT,
// VELMORA_HTTP_ROOT). Failure messages are caught and dismissed by a CBT hook.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeCom.h"
#include "transfer/HttpMessage.h"
#include "transfer/InstallCtl.h"
#include "transfer/TransferPaths.h"
#include "TestFiles.h"
#include "VelmoraBase.h"

namespace {

namespace fs = std::filesystem;

// With kDownloadFailed, kUploadFailed and kFailed, this makes up the expected failure boxes: the
// caption is kCaption, and the text is a prefix, then the file name or local path, then kFailed.
// The expected strings in the message test are assembled from these pieces.
const std::wstring kCaption = L"\u51FA\u9519\u5566";
const std::wstring kDownloadFailed = L"\u4E0B\u8F7D\u6587\u4EF6<";
const std::wstring kUploadFailed = L"\u4E0A\u4F20\u6587\u4EF6<";
const std::wstring kFailed = L">\u5931\u8D25!";

// The process id in the folder name keeps test processes that run side by side out of each other's
// files. create_directories leaves an existing folder as it is and throws if it cannot make one.
fs::path TempFolder(const wchar_t* pszPurpose) {
    const fs::path dir = fs::temp_directory_path() /
                         (std::wstring(pszPurpose) + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(dir);
    return dir;
}

// Records every message box this thread shows, and closes it with OK.
class MessageBoxCatcher {
public:
    // s_pActive is set before the hook is installed, so the first activation already finds a
    // catcher. The hook is bound to this thread, so boxes shown by other threads are not seen.
    // Only one catcher can be active: a second one takes over s_pActive, and destroying either
    // clears it.
    MessageBoxCatcher() {
        s_pActive = this;
        m_hHook = ::SetWindowsHookExW(WH_CBT, &CbtProc, nullptr, ::GetCurrentThreadId());
    }
    MessageBoxCatcher(const MessageBoxCatcher&) = delete;
    MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;
    ~MessageBoxCatcher() {
        ::UnhookWindowsHookEx(m_hHook);
        // Cleared only after unhooking, so the hook procedure never sees a pointer to a destroyed
        // catcher.
        s_pActive = nullptr;
    }

    // "caption|text|form" of each box, in order; the form names its owner and its buttons,
    // such as "unowned OK".
    const std::vector<std::wstring>& Seen() const { return m_boxes; }

private:
    // A box without an owner window starts with "unowned". Each button that exists is appended in
    // table order, so an owned box with Yes and No reads "owned Yes No".
    static std::wstring FormOf(HWND hWnd) {
        static const struct {
            int nId;
            const wchar_t* pszName;
        } kButtons[] = {{IDOK, L" OK"},       {IDCANCEL, L" Cancel"}, {IDABORT, L" Abort"},
                        {IDRETRY, L" Retry"}, {IDIGNORE, L" Ignore"}, {IDYES, L" Yes"},
                        {IDNO, L" No"}};
        std::wstring form = ::GetWindow(hWnd, GW_OWNER) ? L"owned" : L"unowned";
        for (const auto& button : kButtons)
            if (::GetDlgItem(hWnd, button.nId))
                form += button.pszName;
        return form;
    }

    // Activation also reaches other windows (the one that gets the focus back when a box
    // closes); only dialog boxes are message boxes.
    static LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam) {
        // For HCBT_ACTIVATE, wParam is the handle of the window about to be activated.
        const HWND hWnd = reinterpret_cast<HWND>(wParam);
        // Sixteen characters hold "#32770" and its terminator. Longer class names are cut short
        // and so never match.
        wchar_t szClass[16] = {};
        // The insert into m_seen succeeds only the first time a handle is seen. A box that is
        // activated again, for example after focus comes back to it, is therefore recorded once.
        if (nCode == HCBT_ACTIVATE && s_pActive && ::GetClassNameW(hWnd, szClass, 16) &&
            std::wstring(szClass) == L"#32770" && s_pActive->m_seen.insert(hWnd).second) {
            // A caption longer than 255 characters, or a text longer than 1023, is cut, and the
            // recorded string then no longer equals the full one.
            wchar_t szCaption[256] = {};
            wchar_t szText[1024] = {};
            ::GetWindowTextW(hWnd, szCaption, 256);
            ::GetDlgItemTextW(hWnd, 0xFFFF, szText, 1024);
            // The hook procedure gets no context pointer, so the record goes through the static
            // s_pActive.
            s_pActive->m_boxes.push_back(std::wstring(szCaption) + L"|" + szText + L"|" +
                                         FormOf(hWnd));
            ::PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
        }
        // Passing the event on and returning its result lets the activation go ahead. The box
        // opens, and the posted IDOK closes it from its own message loop, so the call that showed
        // it returns IDOK.
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }

    // Static because a CBT hook procedure has no parameter for the catcher instance.
    static inline MessageBoxCatcher* s_pActive = nullptr;
    HHOOK m_hHook = nullptr;
    std::set<HWND> m_seen;
    std::vector<std::wstring> m_boxes;
};

using Calls = std::vector<std::wstring>;

// Puts a component object in this process's class table under the transfer component's class,
// so that InitFileTransfer's CoCreateInstance is answered with it instead of the stand-in.
class RegisteredInstallCtl : public FakeComObject<IClassFactory> {
public:
    // REGCLS_MULTIPLEUSE lets every CoCreateInstance made while this object lives use the same
    // factory. The cookie is kept only for revoking the registration in the destructor.
    explicit RegisteredInstallCtl(IInstallCtl* pCtl) : m_pCtl(pCtl) {
        EXPECT_HRESULT_SUCCEEDED(::CoRegisterClassObject(
            CLSID_InstallCtl, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie));
    }
    ~RegisteredInstallCtl() override { ::CoRevokeClassObject(m_dwCookie); }

    // *ppv is cleared first, so a refused aggregation leaves the caller's pointer null. Otherwise
    // the wrapped object is handed out through QueryInterface, and by COM rule that adds the
    // reference the count checks in the test observe.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        return pOuter ? CLASS_E_NOAGGREGATION : m_pCtl->QueryInterface(riid, ppv);
    }
    // The registration lasts until this object is destroyed, so locking the server has nothing to
    // do.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    IInstallCtl* m_pCtl;
    DWORD m_dwCookie = 0;
};

// Each setting is checked before it is handed over; the first one missing ends the call there,
// the local folder not asked for. A component that stopped half-way is released, so a second
// call creates one afresh; one that was configured stays, and a second call does nothing.
TEST(InitFileTransfer, HandsOverEachSettingOnlyAfterCheckingIt) {
    // Each case gives the settings, the expected result, the calls the fake records in order, and
    // the folder string afterwards. The folder keeps "before" unless the whole initialisation
    // succeeds. Ports 1, 65536 and INT_MIN all stop after the address, so the port check comes
    // before the component is given the port.
    const struct {
        const wchar_t* pszService;
        const wchar_t* pszAddress;
        int nPort;
        bool bResult;
        Calls calls;
        const wchar_t* pszFolder;
    } cases[] = {
        {L"svc",
         L"127.0.0.1",
         8080,
         true,
         {L"service svc", L"address 127.0.0.1", L"port 8080", L"folder"},
         L"C:\\cache\\"},
        {L"", L"127.0.0.1", 8080, false, {}, L"before"},
        {L"svc", L"", 8080, false, {L"service svc"}, L"before"},
        // Port 1 is refused: the component is promised a port of at least 2.
        {L"svc", L"127.0.0.1", 1, false, {L"service svc", L"address 127.0.0.1"}, L"before"},
        {L"svc", L"127.0.0.1", 65536, false, {L"service svc", L"address 127.0.0.1"}, L"before"},
        {L"svc", L"127.0.0.1", INT_MIN, false, {L"service svc", L"address 127.0.0.1"}, L"before"},
    };
    // What a complete, successful initialisation records. It is used to check the retry that
    // follows a failed first call.
    const Calls configured = {L"service svc", L"address 127.0.0.1", L"port 8080", L"folder"};
    for (const auto& c : cases) {
        // The fake is declared outside the inner scope, so its count can be checked after the
        // registration, the host and spCtl have all gone.
        FakeInstallCtl ctl;
        {
            RegisteredInstallCtl registered(&ctl);
            CVelmoraBase host(nullptr);
            CComPtr<IInstallCtl> spCtl;
            CString strFolder = L"before";
            EXPECT_EQ(c.bResult,
                      host.InitFileTransfer(spCtl, c.pszService, c.pszAddress, c.nPort, strFolder))
                << c.nPort;
            EXPECT_EQ(c.calls, ctl.m_calls);
            EXPECT_STREQ(c.pszFolder, strFolder);
            // On success spCtl holds the fake. On failure it has been released back to null.
            EXPECT_EQ(c.bResult ? &ctl : nullptr, static_cast<IInstallCtl*>(spCtl.p));
            // The fake starts at 1 for its own reference. 2 means spCtl holds it; 1 means the
            // component created by the failed call was released again.
            EXPECT_EQ(c.bResult ? 2 : 1, ctl.m_nRefs) << c.nPort;
            ctl.m_calls.clear();
            // Trace: after a success, spCtl is already set, so the second call returns false and
            // records nothing. After any failure spCtl is null, so the second call creates the
            // component afresh, succeeds and records the four configured calls.
            EXPECT_EQ(!c.bResult,
                      host.InitFileTransfer(spCtl, L"svc", L"127.0.0.1", 8080, strFolder));
            EXPECT_EQ(c.bResult ? Calls{} : configured, ctl.m_calls);
            EXPECT_EQ(&ctl, static_cast<IInstallCtl*>(spCtl.p));
        }
        // Back to its own single reference once host, registration and spCtl are gone, so no call
        // leaked a reference.
        EXPECT_EQ(1, ctl.m_nRefs);
    }
}

// Wires the host straight to a FakeInstallCtl without COM registration or InitFileTransfer, so
// each test decides what the component answers and reads back what the host asked.
class TransferDecisions : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TempFolder(L"velmora-decisions-");
        // Assigning to the CComPtr adds a reference, which TearDown releases before checking the
        // count.
        m_host.m_spInstallCtl = &m_ctl;
        // Deliberately without a trailing separator: the name is appended as it is.
        m_host.m_strLocalFolder = (m_dir / L"models").c_str();
    }
    // The pointer is released first, so the count check sees only the fake's own reference.
    void TearDown() override {
        m_host.m_spInstallCtl.Release();
        EXPECT_EQ(m_ctl.m_nRefs, 1);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    FakeInstallCtl m_ctl;
    // Declared after m_ctl, so the host is destroyed first, while the fake it may still point to
    // exists.
    CVelmoraBase m_host{nullptr};
};

TEST_F(TransferDecisions, DownloadAsksAboutTheFolderJoinedDirectlyToTheName) {
    // Because the folder string ends in "models" and is joined to the name with no separator, this
    // five-byte file is the local copy of "car.wrl".
    WriteBytes(m_dir / L"modelscar.wrl", "12345");
    const struct {
        VARIANT_BOOL bCurrent;
        HRESULT hrDownload;
        bool bResult;
        Calls calls;
    } cases[] = {
        {VARIANT_TRUE, S_OK, true, {L"current car.wrl"}},
        {VARIANT_FALSE, S_OK, true, {L"current car.wrl", L"download car.wrl"}},
        {VARIANT_FALSE, E_FAIL, false, {L"current car.wrl", L"download car.wrl"}},
    };
    // A current answer ends the call with success and no download. Otherwise the download result
    // decides. In every case the local size of 5 is what the host passes to the current check.
    for (const auto& c : cases) {
        m_ctl.m_calls.clear();
        m_ctl.m_bCurrent = c.bCurrent;
        m_ctl.m_hrTransfer = c.hrDownload;
        EXPECT_EQ(m_host.DownloadFile(L"car.wrl", false), c.bResult);
        EXPECT_EQ(m_ctl.m_calls, c.calls);
        EXPECT_EQ(m_ctl.m_nSizeAsked, 5);
    }
}

// No local copy exists, so the host downloads without asking whether a copy is current. The fake
// writes no file, so the host reports failure even though the transfer call did not fail, and it
// shows no box although a message was asked for.
TEST_F(TransferDecisions, DownloadReportedDoneWithoutAFileIsAQuietFailure) {
    MessageBoxCatcher boxes;
    EXPECT_FALSE(m_host.DownloadFile(L"car.wrl", true));
    EXPECT_EQ(m_ctl.m_calls, (Calls{L"download car.wrl"}));
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(TransferDecisions, FileOfTwoGigabytesIsNeverTakenAsCurrentUnasked) {
    // The file name is the folder string joined directly to "big.bin".
    const fs::path big = m_dir / L"modelsbig.bin";
    WriteBytes(big, "");
    std::error_code error;
    // 0x80000000 + 7 = 2147483655 bytes, which is 8 more than INT_MAX, so the size cannot be
    // passed as a positive int.
    fs::resize_file(big, 0x80000000ULL + 7, error); // sparse: no disk space is used
    if (error)
        GTEST_SKIP() << "cannot make a 2 GiB file here: " << error.message();
    // The fake would call any size current. The result therefore only shows that the host asked
    // instead of deciding itself, and the size it passed is checked below.
    m_ctl.m_bCurrent = VARIANT_TRUE;
    EXPECT_TRUE(m_host.DownloadFile(L"big.bin", false));
    // -1 is no file's size, so no component can call the copy current by size.
    EXPECT_EQ(m_ctl.m_calls, (Calls{L"current big.bin"}));
    EXPECT_EQ(m_ctl.m_nSizeAsked, -1);
}

// A device name "exists" in every folder: without the check, a download of "CON" would be
// reported done without a transfer, and an upload would read the console.
TEST_F(TransferDecisions, DeviceNamesAreRefusedBeforeAnythingIsAsked) {
    // The names cover different cases, an extension, a folder before the name, a trailing space
    // before the extension, a trailing dot, CONOUT$ and a superscript digit. Each must be refused
    // by both calls with a message asked for, yet no box may appear.
    MessageBoxCatcher boxes;
    for (const wchar_t* pszName : {L"CON", L"aux.txt", L"COM1", L"lpt9.wrl", L"models\\nul",
                                   L"a/Con .txt", L"PRN.", L"conout$", L"COM\u00B9"}) {
        EXPECT_FALSE(m_host.DownloadFile(pszName, true)) << pszName;
        EXPECT_FALSE(m_host.UploadFile(pszName, true)) << pszName;
    }
    EXPECT_TRUE(m_ctl.m_calls.empty());
    EXPECT_TRUE(boxes.Seen().empty());
    // Names that only look like one are files like any other.
    for (const wchar_t* pszName : {L"console.wrl", L"COM10", L"LPT0", L"auxiliary", L"nul_"}) {
        m_ctl.m_calls.clear();
        // The result is ignored here. No local copy exists, so the only call expected is the
        // download itself.
        m_host.DownloadFile(pszName, false);
        EXPECT_EQ(m_ctl.m_calls, (Calls{L"download " + std::wstring(pszName)})) << pszName;
    }
}

// The local copy exists, so the host without a component below is refused for lack of a component,
// not for lack of a file.
TEST_F(TransferDecisions, NothingHappensWithoutComponentNameOrFile) {
    WriteBytes(m_dir / L"modelscar.wrl", "12345");
    MessageBoxCatcher boxes;
    EXPECT_FALSE(m_host.DownloadFile(L"", true));
    EXPECT_FALSE(m_host.UploadFile((m_dir / L"missing.txt").c_str(), true));
    EXPECT_TRUE(m_ctl.m_calls.empty());

    CVelmoraBase withoutComponent(nullptr);
    // Same folder as the fixture's host, so the missing component is the only difference.
    withoutComponent.m_strLocalFolder = m_host.m_strLocalFolder;
    EXPECT_FALSE(withoutComponent.DownloadFile(L"car.wrl", true));
    EXPECT_FALSE(withoutComponent.UploadFile((m_dir / L"modelscar.wrl").c_str(), true));
    EXPECT_TRUE(boxes.Seen().empty());
}

// A null expectation means the name is refused. Separators become slashes under "/svc/". A space,
// '+' and '%' are percent-escaped, and a non-ASCII character becomes the escaped bytes of its
// UTF-8 form. Empty names, "..", rooted names, drive forms, empty segments, device names and a
// trailing dot or space are refused.
TEST(TransferPaths, NamesMapToServerPathsInsideTheService) {
    const struct {
        std::wstring name;
        std::optional<std::wstring> path;
    } cases[] = {
        {L"car.wrl", L"/svc/car.wrl"},
        {L"models\\car.wrl", L"/svc/models/car.wrl"},
        {L"a b+c%.wrl", L"/svc/a%20b%2Bc%25.wrl"},
        {L"\u4E2D.wrl", L"/svc/%E4%B8%AD.wrl"},
        {L"", std::nullopt},
        {L"..\\secret", std::nullopt},
        {L"\\root.wrl", std::nullopt},
        {L"C:\\car.wrl", std::nullopt},
        {L"C:car.wrl", std::nullopt},
        {L"a\\\\b", std::nullopt},
        {L"dir\\", std::nullopt},
        {L"con", std::nullopt},
        {L"sub\\aux.txt", std::nullopt},
        {L"COM1", std::nullopt},
        {L"trailing.", std::nullopt},
        {L"trailing ", std::nullopt},
        {L"console.wrl", L"/svc/console.wrl"},
        {L"COM0", L"/svc/COM0"},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> segments;
        std::wstring path;
        // ServerPath runs only when SplitRelativeName accepted the name, so a refusal at either
        // step gives nullopt.
        const bool bValid = standin::SplitRelativeName(c.name, segments) &&
                            standin::ServerPath(L"svc", segments, path);
        EXPECT_EQ(bValid ? std::optional<std::wstring>(path) : std::nullopt, c.path)
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST(HttpMessage, HeadsAreParsedOrRefused) {
    using standin::BodyFraming;
    // Gathers the three parsed fields with an equality, so one optional comparison checks a whole
    // case.
    struct Parsed {
        unsigned nStatus;
        BodyFraming framing;
        unsigned long long nLength;
        bool operator==(const Parsed& o) const {
            return nStatus == o.nStatus && framing == o.framing && nLength == o.nLength;
        }
    };
    // Header names match in any case, and bare line feeds are accepted. A chunked coding wins over
    // Content-Length and reports a length of 0. A head with no length is read until close. A 204
    // counts as an empty body. A 404 is still parsed, leaving the status to the caller. A repeated
    // equal length is accepted; differing, negative, overflowing, hexadecimal or empty lengths are
    // refused, as are codings other than plain chunked, folded or colon-less lines, and bad status
    // lines.
    const struct {
        const char* pszHead;
        std::optional<Parsed> parsed;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", Parsed{200, BodyFraming::Length, 12}},
        {"HTTP/1.0 200\ncontent-length:4294967296\n\n",
         Parsed{200, BodyFraming::Length, 4294967296ULL}},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\n",
         Parsed{200, BodyFraming::Chunked, 0}},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", Parsed{200, BodyFraming::UntilClose, 0}},
        {"HTTP/1.1 204 No Content\r\n\r\n", Parsed{204, BodyFraming::Length, 0}},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n",
         Parsed{404, BodyFraming::Length, 5}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n",
         Parsed{200, BodyFraming::Length, 5}},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\n folded: line\r\n\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nno colon\r\n\r\n", std::nullopt},
        {"HTTP/2 200\r\n\r\n", std::nullopt},
        {"HTTP/1.1 20x OK\r\n\r\n", std::nullopt},
        {"HTTP/1.1 2000 OK\r\n\r\n", std::nullopt},
        {"garbage\r\n\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        standin::ResponseHead head;
        const bool bParsed = standin::ParseResponseHead(c.pszHead, head);
        EXPECT_EQ(
            bParsed ? std::optional<Parsed>(Parsed{head.nStatus, head.framing, head.nContentLength})
                    : std::nullopt,
            c.parsed)
            << c.pszHead;
    }
    // HeadLength is 0 while the blank line has not arrived. Otherwise it counts the head through
    // the blank line: 17 for the status line, 6 for "A: b", 2 for the blank line, giving 25. With
    // bare line feeds the same count is 16 + 5 + 1 = 22.
    EXPECT_EQ(standin::HeadLength("HTTP/1.1 200 OK\r\nA: b\r\n"), 0u);
    EXPECT_EQ(standin::HeadLength("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
    EXPECT_EQ(standin::HeadLength("HTTP/1.1 200 OK\nA: b\n\nbody"), 22u);
}

TEST(HttpMessage, ChunkedBodiesAreTakenOnlyWhenComplete) {
    using State = standin::ChunkedDecoder::State;
    // NeedMore keeps the bytes decoded so far, so a connection closed early leaves a partial body
    // that must not be used. Broken also keeps what came before the error; for example, "3" takes
    // "hel" and then finds "lo" where the line end belongs. A size line of 10000 digits is refused
    // rather than waited on.
    const struct {
        const char* pszName;
        std::string coded;
        State state;
        std::string body;
    } cases[] = {
        {"two chunks", "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", State::Done, "hello world"},
        {"trailer and bare line feeds", "3\nabc\n0\nX-Sum: 1\n\n", State::Done, "abc"},
        {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", State::Done, "0123456789"},
        {"bytes after the end are ignored", "1\r\nx\r\n0\r\n\r\nextra", State::Done, "x"},
        {"closed before the last chunk", "5\r\nhello\r\n", State::NeedMore, "hello"},
        {"closed inside a chunk", "50\r\nhello", State::NeedMore, "hello"},
        {"closed before the trailer ends", "0\r\n", State::NeedMore, ""},
        {"size not hexadecimal", "zz\r\nhello\r\n0\r\n\r\n", State::Broken, ""},
        {"empty size line", "\r\nhello\r\n", State::Broken, ""},
        {"negative size", "-5\r\nhello\r\n", State::Broken, ""},
        {"size too large", "1000000000000000\r\n", State::Broken, ""},
        {"chunk longer than its size", "3\r\nhello\r\n0\r\n\r\n", State::Broken, "hel"},
        {"endless size line", std::string(10000, '1'), State::Broken, ""},
    };
    for (const auto& c : cases) {
        // Whole, and byte by byte: a piece boundary anywhere gives the same result.
        standin::ChunkedDecoder whole;
        std::string body;
        EXPECT_EQ(whole.Feed(c.coded, body), c.state) << c.pszName;
        EXPECT_EQ(body, c.body) << c.pszName;
        standin::ChunkedDecoder piecewise;
        std::string pieces;
        // Starts as NeedMore so that an empty coded string would compare as unfinished.
        State state = State::NeedMore;
        // Every byte is fed alone into the same body string, so the decoder must carry a size
        // line, a chunk and its line end across calls.
        for (const char ch : c.coded)
            state = piecewise.Feed(std::string_view(&ch, 1), pieces);
        EXPECT_EQ(state, c.state) << c.pszName;
        EXPECT_EQ(pieces, c.body) << c.pszName;
    }
}

// The explicit length lets a name carry any character, including an embedded null. The temporary
// lives to the end of the full expression, so .get() stays valid for the call it is passed to.
CUniqueBstr Bstr(const std::wstring& strText) {
    return CUniqueBstr(::SysAllocStringLen(strText.data(), static_cast<UINT>(strText.size())));
}

// The stand-in component made directly, with the given limits.
CComPtr<IInstallCtl> MakeInstallCtl(const standin::TransferLimits& limits) {
    // Attach takes over the new pointer without adding a reference.
    CComPtr<IInstallCtl> spCtl;
    spCtl.Attach(new standin::CInstallCtl(limits));
    return spCtl;
}

// The component itself accepts ports 1 and 65535. Port 1 is still refused by InitFileTransfer in
// the host, so the two checks differ by design of the callers.
TEST(TransferSettings, PortsAndServiceNamesOutsideTheirRangeAreRefused) {
    CComPtr<IInstallCtl> spCtl = MakeInstallCtl({});
    for (const int nPort : {0, -1, INT_MIN, 65536, 70000, INT_MAX})
        EXPECT_EQ(spCtl->SetServerPort(nPort), E_INVALIDARG) << nPort;
    // Names with separators, dots only, a drive, a UNC prefix, a device name or a '?' are refused.
    // The message gives the name's length, which identifies the case.
    for (const wchar_t* pszName : {L"", L".", L"..", L"a/b", L"a\\b", L"..\\up", L"C:", L"c:x",
                                   L"\\\\server\\share", L"con", L"what?"})
        EXPECT_EQ(spCtl->SetServiceName(Bstr(pszName).get()), E_INVALIDARG)
            << std::wstring(pszName).size();
    // Nothing was taken: there is no local folder, and nothing is fetched.
    CUniqueBstr bstrFolder;
    // With every service name refused there is no service folder, so the call fails and leaves the
    // BSTR null.
    EXPECT_HRESULT_FAILED(spCtl->GetLocalFolder(bstrFolder.put()));
    EXPECT_EQ(bstrFolder.get(), nullptr);
    EXPECT_HRESULT_SUCCEEDED(spCtl->SetServerAddress(Bstr(L"127.0.0.1").get()));
    // The address is set but the service is not, so the download still fails.
    EXPECT_HRESULT_FAILED(spCtl->Download(Bstr(L"car.wrl").get()));
    for (const int nPort : {1, 65535})
        EXPECT_EQ(spCtl->SetServerPort(nPort), S_OK) << nPort;
}

// A loopback HTTP server of the test's own that answers every request with one script (pieces
// of bytes, each after a pause) and then closes the connection. It serves at most a few
// connections, and every wait in it ends when it is destroyed.
class ScriptedServer {
public:
    // An empty bytes string sends nothing and only pauses, which gives the silent server.
    struct Piece {
        std::string bytes;
        DWORD nPauseMs = 0;
    };
    // Both the listen backlog and the number of connections served. Each test case opens at most
    // two.
    static constexpr int kMaxConnections = 4;

    // Binding to port 0 lets the system pick a free port, and getsockname reads it back. If any
    // step fails, m_nPort stays 0; SetServerPort refuses 0, and the case stops at its ASSERT.
    explicit ScriptedServer(std::vector<Piece> script) : m_script(std::move(script)) {
        WSADATA data;
        m_bStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int nSize = sizeof(address);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(m_listen, kMaxConnections) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &nSize) == 0)
            m_nPort = ntohs(address.sin_port);
        // Started last, after every member the thread reads has been set.
        m_thread = std::thread([this] { Serve(); });
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    // m_bStop ends every wait loop within about 50 ms, so join never waits out the 20 s accept
    // window. The listening socket is closed only after the thread no longer uses it.
    ~ScriptedServer() {
        m_bStop = true;
        m_thread.join();
        ::closesocket(m_listen);
        if (m_bStarted)
            ::WSACleanup();
    }

    int Port() const { return m_nPort; }

private:
    // Waits up to nMs for the socket to become readable; false when stopped or timed out.
    bool Readable(SOCKET s, DWORD nMs) {
        // Waits in 50 ms steps so that m_bStop is checked between them. A limit of 2000 ms means
        // up to 40 steps. Winsock ignores select's first argument.
        for (DWORD nWaited = 0; nWaited < nMs && !m_bStop; nWaited += 50) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(s, &ready);
            timeval wait = {0, 50 * 1000};
            if (::select(0, &ready, nullptr, nullptr, &wait) > 0)
                return true;
        }
        return false;
    }

    // Sleeps in 50 ms steps for the same reason, so a 5000 ms pause ends soon after the server is
    // destroyed. A pause of 0 does not sleep.
    void Pause(DWORD nMs) {
        for (DWORD nWaited = 0; nWaited < nMs && !m_bStop; nWaited += 50)
            ::Sleep(50);
    }

    // Connections are served one after another. While one is still being answered, for example
    // during a long pause, the next client waits in the backlog, so the second download of a slow
    // case must end by its own time limit too.
    void Serve() {
        for (int i = 0; i < kMaxConnections && Readable(m_listen, 20000); ++i) {
            const SOCKET s = ::accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            Answer(s);
            ::closesocket(s);
        }
    }

    // Reads until the blank line ending the request head, a 2 s silence or a close. Any request
    // body is not read. The script is played whatever was asked, and the closesocket in Serve then
    // marks the end of a body read until close.
    void Answer(SOCKET s) {
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && Readable(s, 2000)) {
            const int n = ::recv(s, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return;
            request.append(chunk, static_cast<size_t>(n));
        }
        for (const Piece& piece : m_script) {
            Pause(piece.nPauseMs);
            // Stops at destruction or when a send does not take the whole piece, for example after
            // the client gave up and closed.
            if (m_bStop || (!piece.bytes.empty() &&
                            ::send(s, piece.bytes.data(), static_cast<int>(piece.bytes.size()),
                                   0) != static_cast<int>(piece.bytes.size())))
                return;
        }
    }

    std::vector<Piece> m_script;
    bool m_bStarted = false;
    SOCKET m_listen = INVALID_SOCKET;
    int m_nPort = 0;
    // Atomic because the test thread writes it while the server thread reads it.
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

using Script = std::vector<ScriptedServer::Piece>;

// The same piece again and again, each after a pause: a server that drips.
Script Dripping(Script script, const std::string& piece, int nTimes, DWORD nPauseMs) {
    // The script is taken by value and extended. Thirty pieces 200 ms apart take about 6 s, well
    // past the 1 s time limit.
    for (int i = 0; i < nTimes; ++i)
        script.push_back({piece, nPauseMs});
    return script;
}

// The stand-in component with short limits against scripted servers.
class HostileServer : public ::testing::Test {
protected:
    // A 1 s limit and a 64-byte limit, so one more byte (65, or 0x41 as a chunk size) must already
    // fail.
    static constexpr DWORD kTimeLimitMs = 1000;
    static constexpr unsigned long long kSizeLimit = 64;
    // Time allowed on top of the limit for starting threads and connecting under Wine.
    static constexpr ULONGLONG kSlackMs = 1000;

    // The port is set in each case, since every ScriptedServer listens on its own port. The
    // process id keeps the service folder apart from other test runs.
    void SetUp() override {
        m_spCtl = MakeInstallCtl({kTimeLimitMs, kSizeLimit});
        const std::wstring strService =
            L"velmora-hostile-" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_HRESULT_SUCCEEDED(m_spCtl->SetServiceName(Bstr(strService).get()));
        ASSERT_HRESULT_SUCCEEDED(m_spCtl->SetServerAddress(Bstr(L"127.0.0.1").get()));
        CUniqueBstr bstrFolder;
        ASSERT_HRESULT_SUCCEEDED(m_spCtl->GetLocalFolder(bstrFolder.put()));
        m_local = bstrFolder.get();
    }
    void TearDown() override {
        std::error_code ignored;
        // Empty when SetUp stopped before it got the folder, in which case there is nothing to
        // remove.
        if (!m_local.empty())
            fs::remove_all(m_local, ignored);
    }

    // Lists folders as well as files, so an empty folder left by a failed download into new
    // subfolders would show up.
    std::vector<fs::path> LocalFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_local))
            files.push_back(entry.path().lexically_relative(m_local));
        std::sort(files.begin(), files.end());
        return files;
    }

    CComPtr<IInstallCtl> m_spCtl;
    fs::path m_local;
};

TEST_F(HostileServer, OnlyCompleteBodiesWithinTheLimitsReplaceThePreviousCopy) {
    const std::string kOk = "HTTP/1.1 200 OK\r\n";
    const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* pszName;
        Script script;
        std::optional<std::string> body; // nothing: the download must fail
    } cases[] = {
        {"body of its length", {{kOk + "Content-Length: 5\r\n\r\nhello"}}, "hello"},
        {"chunks in pieces",
         {{kChunked + "5\r\nhel"}, {"lo\r\n1\r\n!\r\n0\r\n\r\n", 50}},
         "hello!"},
        {"body until the server closes", {{kOk + "\r\nhello"}}, "hello"},
        {"chunked body closed before the last chunk", {{kChunked + "5\r\nhello\r\n"}}, {}},
        {"chunked body closed inside a chunk", {{kChunked + "50\r\nhello"}}, {}},
        {"bad chunk size", {{kChunked + "zz\r\nhello\r\n0\r\n\r\n"}}, {}},
        {"chunk longer than its size", {{kChunked + "3\r\nhello\r\n0\r\n\r\n"}}, {}},
        {"negative length", {{kOk + "Content-Length: -1\r\n\r\nhello"}}, {}},
        {"length beyond 64 bits", {{kOk + "Content-Length: 99999999999999999999\r\n\r\nhi"}}, {}},
        {"body shorter than its length", {{kOk + "Content-Length: 50\r\n\r\nhello"}}, {}},
        {"length over the size limit",
         {{kOk + "Content-Length: 65\r\n\r\n" + std::string(65, 'x')}},
         {}},
        {"chunks over the size limit",
         {{kChunked + "41\r\n" + std::string(65, 'x') + "\r\n0\r\n\r\n"}},
         {}},
        {"body until close over the size limit", {{kOk + "\r\n" + std::string(65, 'x')}}, {}},
        {"not found", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}, {}},
        {"no answer", {{"", 5000}}, {}},
        {"head sent slowly", Dripping({{kOk}}, "X-Slow: 1\r\n", 30, 200), {}},
        {"body sent slowly", Dripping({{kOk + "Content-Length: 30\r\n\r\n"}}, "x", 30, 200), {}},
        {"endless head",
         Dripping({{kOk}}, "X-Filler: " + std::string(4000, 'x') + "\r\n", 30, 0),
         {}},
    };
    // Each case downloads twice from the same script: once over an existing copy, once into
    // subfolders that do not exist yet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ScriptedServer server(c.script);
        ASSERT_HRESULT_SUCCEEDED(m_spCtl->SetServerPort(server.Port()));
        // Rewritten every case, so a body from an earlier successful case cannot pass for this
        // one.
        WriteBytes(m_local / L"model.wrl", "previous");
        const ULONGLONG nStart = ::GetTickCount64();
        const HRESULT hrReplace = m_spCtl->Download(Bstr(L"model.wrl").get());
        const HRESULT hrNew = m_spCtl->Download(Bstr(L"fresh\\deeper\\model.wrl").get());
        // Two calls, each within its limit.
        EXPECT_LT(::GetTickCount64() - nStart, 2 * (kTimeLimitMs + kSlackMs));
        if (c.body) {
            EXPECT_HRESULT_SUCCEEDED(hrReplace);
            EXPECT_HRESULT_SUCCEEDED(hrNew);
            EXPECT_EQ(ReadBytes(m_local / L"model.wrl"), c.body);
            EXPECT_EQ(ReadBytes(m_local / L"fresh" / L"deeper" / L"model.wrl"), c.body);
            std::error_code ignored;
            // Removed so the file list check below sees only model.wrl.
            fs::remove_all(m_local / L"fresh", ignored);
        } else {
            EXPECT_HRESULT_FAILED(hrReplace);
            EXPECT_HRESULT_FAILED(hrNew);
            EXPECT_EQ(ReadBytes(m_local / L"model.wrl"), "previous");
        }
        // No partial file and no folder of a failed download stays behind.
        EXPECT_EQ(LocalFiles(), std::vector<fs::path>{L"model.wrl"});
    }
}

// The host asks with the local size of 8. A well-formed length of 8 is current, and 9 is not. A
// chunked head has no length, so the copy is not current, yet the call succeeds. Malformed lengths
// make the call fail and still set the answer to false.
TEST_F(HostileServer, CopyIsCurrentOnlyByAWellFormedLength) {
    const struct {
        const char* pszHead;
        bool bSucceeds;
        VARIANT_BOOL bCurrent;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", true, VARIANT_TRUE},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", true, VARIANT_FALSE},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true, VARIANT_FALSE},
        {"HTTP/1.1 200 OK\r\nContent-Length: 8, 8\r\n\r\n", false, VARIANT_FALSE},
        {"HTTP/1.1 200 OK\r\nContent-Length: -8\r\n\r\n", false, VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszHead);
        // Only a head is sent, and the server then closes the connection.
        ScriptedServer server({{c.pszHead}});
        ASSERT_HRESULT_SUCCEEDED(m_spCtl->SetServerPort(server.Port()));
        // Starts as true, so every expected false proves that the component wrote the answer.
        VARIANT_BOOL bCurrent = VARIANT_TRUE;
        const HRESULT hr = m_spCtl->IsLocalFileCurrent(Bstr(L"model.wrl").get(), 8, &bCurrent);
        EXPECT_EQ(SUCCEEDED(hr), c.bSucceeds);
        EXPECT_EQ(bCurrent, c.bCurrent);
    }
}

// The stand-in component against the test server.
class TransferServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszPort = getenv("VELMORA_HTTP_PORT");
        const char* pszRoot = getenv("VELMORA_HTTP_ROOT");
        if (!pszPort || !pszRoot)
            GTEST_SKIP() << "VELMORA_HTTP_PORT/VELMORA_HTTP_ROOT unset: no test server "
                            "(scripts/nginx.sh starts one)";
        // atoi gives 0 for text that is not a number, and InitFileTransfer then fails the ASSERT
        // below.
        m_nPort = atoi(pszPort);
        m_strService = L"velmora-test-" + std::to_wstring(::GetCurrentProcessId());
        // The served folder seen through Wine's drive for the Unix root.
        std::wstring strRoot = L"Z:" + std::wstring(pszRoot, pszRoot + strlen(pszRoot));
        for (wchar_t& ch : strRoot)
            if (ch == L'/')
                ch = L'\\';
        m_serverFolder = fs::path(strRoot) / m_strService;
        fs::create_directories(m_serverFolder);
        m_dir = TempFolder(L"velmora-transfer-");
        // The fixture's host is set up in its own pointer and folder, as a caller would do.
        ASSERT_TRUE(m_host.InitFileTransfer(m_host.m_spInstallCtl, m_strService.c_str(),
                                            L"127.0.0.1", m_nPort, m_host.m_strLocalFolder));
        // Kept as a plain string for TearDown and for comparisons; it ends in a backslash, so
        // names are joined to it directly.
        m_localFolder = m_host.m_strLocalFolder.GetString();
    }
    void TearDown() override {
        std::error_code ignored;
        // Empty when initialisation failed, in which case there is no local folder to remove.
        if (!m_localFolder.empty())
            fs::remove_all(m_localFolder, ignored);
        fs::remove_all(m_serverFolder, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // Only regular files, unsorted. Folders such as "sub" are left out, and the caller sorts.
    std::vector<fs::path> LocalFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_localFolder))
            if (entry.is_regular_file())
                files.push_back(entry.path().lexically_relative(m_localFolder));
        return files;
    }

    int m_nPort = 0;
    std::wstring m_strService;
    fs::path m_serverFolder;
    fs::path m_dir;
    std::wstring m_localFolder;
    CVelmoraBase m_host{nullptr};
};

TEST_F(TransferServer, InitReportsTheServiceFolderOncePerPointer) {
    ASSERT_FALSE(m_localFolder.empty());
    EXPECT_EQ(m_localFolder.back(), L'\\');
    // The service name appears as a folder of its own in the path.
    EXPECT_NE(m_localFolder.find(L"\\" + m_strService + L"\\"), std::wstring::npos);
    EXPECT_TRUE(fs::is_directory(m_localFolder));
    // The host's pointer holds the only reference.
    IInstallCtl* const pCtl = m_host.m_spInstallCtl;
    // AddRef returns 2 and Release returns 1, so the host's pointer held exactly one reference.
    EXPECT_EQ(pCtl->AddRef(), 2u);
    EXPECT_EQ(pCtl->Release(), 1u);

    CString strFolder = L"unchanged";
    // The pointer is already set, so even a different service is refused, and neither the pointer
    // nor the folder changes.
    EXPECT_FALSE(
        m_host.InitFileTransfer(m_host.m_spInstallCtl, L"other", L"127.0.0.1", m_nPort, strFolder));
    EXPECT_TRUE(m_host.m_spInstallCtl == pCtl);
    EXPECT_EQ(std::wstring(strFolder), L"unchanged");
}

// A missing setting, or one the component refuses (a port it cannot use, a service name that
// is no plain folder name), stops the initialisation and releases the component: the pointer
// is empty again, and a second call with sound settings succeeds.
TEST_F(TransferServer, InitStopsAtAMissingOrRefusedSettingAndReleasesTheComponent) {
    const struct {
        const wchar_t* pszService;
        const wchar_t* pszAddress;
        int nPort;
    } cases[] = {{L"", L"127.0.0.1", 80},       {L"svc", L"", 80},
                 {L"svc", L"127.0.0.1", 1},     {L"svc", L"127.0.0.1", 65536},
                 {L"..\\up", L"127.0.0.1", 80}, {L"C:svc", L"127.0.0.1", 80},
                 {L"a/b", L"127.0.0.1", 80}};
    // A fresh pointer for each case. After the refusal it is null and the folder unchanged; the
    // same pointer then takes the fixture's own service, so the folder equals the fixture's.
    for (const auto& c : cases) {
        CComPtr<IInstallCtl> spCtl;
        CString strFolder = L"unchanged";
        EXPECT_FALSE(
            m_host.InitFileTransfer(spCtl, c.pszService, c.pszAddress, c.nPort, strFolder));
        EXPECT_TRUE(spCtl == nullptr);
        EXPECT_EQ(std::wstring(strFolder), L"unchanged");
        EXPECT_TRUE(
            m_host.InitFileTransfer(spCtl, m_strService.c_str(), L"127.0.0.1", m_nPort, strFolder));
        EXPECT_TRUE(spCtl != nullptr);
        EXPECT_EQ(std::wstring(strFolder), m_localFolder);
    }
}

// A host whose first call was refused transfers nothing until a call succeeds, and then
// fetches from the service it named.
TEST_F(TransferServer, ARefusedInitLeavesNoComponentAndCanBeRetried) {
    WriteBytes(m_serverFolder / L"car.wrl", "server copy");
    CVelmoraBase host(nullptr);
    // Port 1 is refused by the host before the component gets a port, so the folder stays empty
    // and no component is kept.
    EXPECT_FALSE(host.InitFileTransfer(host.m_spInstallCtl, m_strService.c_str(), L"127.0.0.1", 1,
                                       host.m_strLocalFolder));
    EXPECT_TRUE(host.m_strLocalFolder.IsEmpty());
    EXPECT_TRUE(host.m_spInstallCtl == nullptr);
    // Fails for lack of a component, not for lack of the server file, which exists.
    EXPECT_FALSE(host.DownloadFile(L"car.wrl", false));
    EXPECT_TRUE(host.InitFileTransfer(host.m_spInstallCtl, m_strService.c_str(), L"127.0.0.1",
                                      m_nPort, host.m_strLocalFolder));
    EXPECT_EQ(std::wstring(host.m_strLocalFolder), m_localFolder);
    EXPECT_TRUE(host.DownloadFile(L"car.wrl", false));
    EXPECT_EQ(ReadBytes(m_localFolder + L"car.wrl"), "server copy");
}

TEST_F(TransferServer, DownloadFetchesMissingAndOutdatedCopiesAndKeepsCurrentOnes) {
    // A copy counts as current by size alone: "current.wrl" has 4 bytes like the server's and
    // keeps its own bytes, while "outdated.wrl" has 2 and is replaced. A file missing on the
    // server fails and leaves any local copy as it was.
    const struct {
        const wchar_t* pszName;
        std::optional<std::string> server;
        std::optional<std::string> localBefore;
        bool bResult;
        std::optional<std::string> localAfter;
    } cases[] = {
        {L"missing.wrl", "AAAA", std::nullopt, true, "AAAA"},
        // Same size: current, so the local bytes stay although they differ.
        {L"current.wrl", "AAAA", "BBBB", true, "BBBB"},
        {L"outdated.wrl", "AAAA", "BB", true, "AAAA"},
        {L"sub\\nested.wrl", "CC", std::nullopt, true, "CC"},
        {L"absent.wrl", std::nullopt, std::nullopt, false, std::nullopt},
        {L"absent-kept.wrl", std::nullopt, "keep", false, "keep"},
    };
    for (const auto& c : cases) {
        const fs::path name(c.pszName);
        SCOPED_TRACE(name.string());
        if (c.server) {
            // Makes the server's subfolder for the nested name before writing into it.
            fs::create_directories((m_serverFolder / name).parent_path());
            WriteBytes(m_serverFolder / name, *c.server);
        }
        if (c.localBefore)
            WriteBytes(m_localFolder + c.pszName, *c.localBefore);
        EXPECT_EQ(m_host.DownloadFile(c.pszName, false), c.bResult);
        // An empty expectation stands for no local file at all.
        EXPECT_EQ(ReadBytes(m_localFolder + c.pszName), c.localAfter);
    }
    // Failed and finished downloads leave no partial files behind.
    const std::vector<fs::path> expected = {L"absent-kept.wrl", L"current.wrl", L"missing.wrl",
                                            L"outdated.wrl", fs::path(L"sub") / L"nested.wrl"};
    std::vector<fs::path> files = LocalFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
}

TEST_F(TransferServer, UploadPutsTheFileUnderTheService) {
    const fs::path local = m_dir / L"up load.txt";
    // 17 bytes: "bytes", a null byte, "with zero" and CR LF. The explicit length keeps the bytes
    // after the null, and the comparison shows the upload carried them unchanged.
    WriteBytes(local, std::string("bytes\0with zero\r\n", 17));
    // The space in the name must survive as a space in the server's file name.
    EXPECT_TRUE(m_host.UploadFile(local.c_str(), false));
    EXPECT_EQ(ReadBytes(m_serverFolder / L"up load.txt"), std::string("bytes\0with zero\r\n", 17));
}

TEST_F(TransferServer, FailedTransfersShowAMessageOnlyWhenAsked) {
    // The server cannot store a file where it has a folder.
    const fs::path local = m_dir / L"blocked.txt";
    WriteBytes(local, "x");
    fs::create_directories(m_serverFolder / L"blocked.txt");
    // The upload box names the local path exactly as it was passed.
    const std::wstring strLocal = local.wstring();
    // Each pass makes the same three failing calls; only bShowMsg changes between them.
    for (const bool bShowMsg : {true, false}) {
        SCOPED_TRACE(bShowMsg);
        MessageBoxCatcher boxes;
        EXPECT_FALSE(m_host.DownloadFile(L"absent.wrl", bShowMsg));
        EXPECT_FALSE(m_host.UploadFile(strLocal.c_str(), bShowMsg));
        // A missing source file is refused before any transfer, so it adds no box even when
        // messages are asked for.
        EXPECT_FALSE(m_host.UploadFile((m_dir / L"missing.txt").c_str(), bShowMsg));
        if (!bShowMsg) {
            EXPECT_TRUE(boxes.Seen().empty());
            continue;
        }
        // Two boxes, in call order: one for the absent download and one for the blocked upload.
        // Each must be unowned with an OK button alone, since the host was made with nullptr.
        const std::vector<std::wstring> expected = {
            kCaption + L"|" + kDownloadFailed + L"absent.wrl" + kFailed + L"|unowned OK",
            kCaption + L"|" + kUploadFailed + strLocal + kFailed + L"|unowned OK"};
        EXPECT_EQ(boxes.Seen(), expected);
    }
}

} // namespace
