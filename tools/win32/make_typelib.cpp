// make_typelib OUTPUT.tlb [HEADER.h]: writes the component's type library
// from its description, the same one that `trevanqo typeinfo` prints, and
// the C++ declarations of its dual interfaces from the same. The build runs
// it (under Wine on Linux) and embeds the library in trevanqo.dll.
#include <cstdio>
#include <fstream>
#include <string>

#include "component/type_library.h"
#include "tools/win32/dual_interfaces_header.h"
#include "tools/win32/type_library_writer.h"

// After the object layer's headers, whose names its macros would rewrite.
#include <windows.h>
#include <objbase.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: make_typelib OUTPUT.tlb [HEADER.h]\n", stderr);
        return 2;
    }
    if (argc == 3) {
        const std::string text = trevanqo::win32::dual_interfaces_header(trevanqo::type_library());
        std::ofstream header(argv[2], std::ios::binary);
        header.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!header.flush()) {
            std::fputs("make_typelib: the header could not be written\n", stderr);
            return 1;
        }
    }
    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("make_typelib: the automation runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    const bool written = trevanqo::win32::write_type_library(trevanqo::type_library(), argv[1], error);
    CoUninitialize();
    if (!written) {
        std::fprintf(stderr, "make_typelib: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
