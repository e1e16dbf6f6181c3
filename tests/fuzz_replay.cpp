// Replays inputs through one fuzz target's entry point, once each, the way libFuzzer replays
// files: every file in the folders given (a folder that does not exist holds none). A failed
// check aborts the process and so fails the test; finding no input at all fails it too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize);

int main(int argc, char** argv) {
    size_t nInputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) {
                std::cerr << "cannot read " << entry.path() << "\n";
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++nInputs;
        }
    }
    std::cout << nInputs << " inputs replayed\n";
    return nInputs ? 0 : 1;
}
