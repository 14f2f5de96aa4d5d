// make_typelib OUTPUT.tlb: writes the component's type library from its
// description, the same one that `trevanqo typeinfo` prints. The build runs
// it (under Wine on Linux) and embeds the result in trevanqo.dll.
#include <cstdio>
#include <string>

#include "component/type_library.h"
#include "tools/win32/type_library_writer.h"

// After the object layer's headers, whose names its macros would rewrite.
#include <windows.h>
#include <objbase.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: make_typelib OUTPUT.tlb\n", stderr);
        return 2;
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
