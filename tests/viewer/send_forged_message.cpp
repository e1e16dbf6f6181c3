// Sends one message to a window of another process, as any program on the desktop may: the
// viewer tests use it to forge the stand-in viewer's creation, timer and destruction messages
// from outside.
//   send_forged_message <window> <message> <wParam> <lParam> [<lpCreateParams>]
// Numbers are decimal or 0x-hexadecimal. With lpCreateParams, lParam is ignored and points to a
// CREATESTRUCTW of this process whose lpCreateParams is that number (the system copies it across).
// Exit code: 0 delivered (the window's answer on the output), 1 refused by the system, 2 the
// window did not answer within 5 s, 3 bad arguments or no such window.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kAnswerTimeoutMs = 5000;

bool ParseNumber(const char* psz, unsigned long long& nValue) {
    char* pEnd = nullptr;
    nValue = std::strtoull(psz, &pEnd, 0);
    return pEnd != psz && *pEnd == '\0';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6)
        return 3;
    unsigned long long numbers[5] = {};
    for (int i = 1; i < argc; ++i)
        if (!ParseNumber(argv[i], numbers[i - 1]))
            return 3;
    const auto hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(numbers[0]));
    if (!::IsWindow(hWnd))
        return 3;
    CREATESTRUCTW create{};
    auto lParam = static_cast<LPARAM>(numbers[3]);
    if (argc == 6) {
        create.lpCreateParams = reinterpret_cast<void*>(static_cast<uintptr_t>(numbers[4]));
        lParam = reinterpret_cast<LPARAM>(&create);
    }
    DWORD_PTR answer = 0;
    const ULONGLONG start = ::GetTickCount64();
    if (::SendMessageTimeoutW(hWnd, static_cast<UINT>(numbers[1]), static_cast<WPARAM>(numbers[2]),
                              lParam, SMTO_BLOCK | SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer)) {
        std::printf("%llu\n", static_cast<unsigned long long>(answer));
        return 0;
    }
    // A call that timed out may leave no error code, and so may one the system refused.
    const DWORD error = ::GetLastError();
    std::printf("error %lu\n", error);
    return error == ERROR_TIMEOUT || ::GetTickCount64() - start >= kAnswerTimeoutMs ? 2 : 1;
}
