// make_typelib [--platform win32|win64] OUTPUT.tlb [HEADER.h]: writes the
// component's type library from its description, the same one that
// `trevanqo typeinfo` prints, and the C++ declarations of its dual
// interfaces from the same. The build runs it (under Wine on Linux) and
// embeds the library in trevanqo.dll. The library is for the platform the
// program was built for unless --platform names the other: this machine's
// Wine runs 64-bit programs only, so a 32-bit build has its library
// written by the 64-bit program.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "component/type_library.h"
#include "tools/win32/dual_interfaces_header.h"
#include "tools/win32/type_library_writer.h"

// After the object layer's headers, whose names its macros would rewrite.
#include <windows.h>
#include <objbase.h>

namespace {

int usage() {
    std::fputs("usage: make_typelib [--platform win32|win64] OUTPUT.tlb [HEADER.h]\n", stderr);
    return 2;
}

bool write_header(const wchar_t* path) {
    const std::string text = trevanqo::win32::dual_interfaces_header(trevanqo::type_library());
    std::ofstream header(path, std::ios::binary);
    header.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(header.flush());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using trevanqo::win32::TargetPlatform;
    TargetPlatform platform = trevanqo::win32::NATIVE_PLATFORM;
    int first = 1;
    if (argc > 2 && std::wstring_view(argv[1]) == L"--platform") {
        const std::wstring_view name = argv[2];
        if (name == L"win32") platform = TargetPlatform::Win32;
        else if (name == L"win64") platform = TargetPlatform::Win64;
        else return usage();
        first = 3;
    }
    const int operands = argc - first;
    if (operands != 1 && operands != 2) return usage();
    if (operands == 2 && !write_header(argv[first + 1])) {
        std::fputs("make_typelib: the header could not be written\n", stderr);
        return 1;
    }
    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("make_typelib: the automation runtime did not start\n", stderr);
        return 1;
    }
    std::string error;
    const bool written = trevanqo::win32::write_type_library(trevanqo::type_library(), argv[first], error, platform);
    CoUninitialize();
    if (!written) {
        std::fprintf(stderr, "make_typelib: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
