// Prints the type library as `trevanqo typeinfo` does, for the build step
// that writes the Python classes and their stub from it (generate_api.py).
// It links the type description alone, so building the Python package
// needs neither the receiver nor the tools.
#include <cstdio>
#include <string>

#include "component/type_library.h"

int main() {
    const std::string text = trevanqo::type_library_text();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
