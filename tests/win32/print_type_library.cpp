// print_type_library LIBRARY: reads a compiled type library (a .tlb, or
// the DLL that embeds it) through the automation runtime and prints it in
// the text form of `trevanqo typeinfo`. The Windows tests compare the two.
#include <cstdio>
#include <string>

#include "component/type_library.h"
#include "tests/win32/type_library_reader.h"

// After the object layer's headers, whose names its macros would rewrite.
#include <windows.h>
#include <objbase.h>
#include <fcntl.h>
#include <io.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: print_type_library LIBRARY\n", stderr);
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("print_type_library: the automation runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    std::string text;
    if (auto read = trevanqo::win32::read_type_library(argv[1], error)) text = trevanqo::type_library_text(read->library());
    CoUninitialize();
    if (!error.empty()) {
        std::fprintf(stderr, "print_type_library: %s\n", error.c_str());
        return 1;
    }
    // The text as bytes, with no line-end translation, to compare exactly.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
