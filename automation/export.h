// What a library of the system shows the programs that link it.
//
// libtrevanqo_automation.so and libtrevanqo_core.so are built with hidden
// visibility: only a declaration marked TREVANQO_API is part of the
// library's interface, and everything else (the receiver, the platform,
// the layers' helpers) binds inside the library that holds it. A class
// marked so exports its out-of-line members, vtable and type information;
// its inline members stay in each program, as they are compiled there.
// On Windows the object layer and the core are linked into trevanqo.dll,
// whose module definition file names its four entry points alone.
#pragma once

#if defined(__GNUC__) && !defined(_WIN32)
#define TREVANQO_API __attribute__((visibility("default")))
#else
#define TREVANQO_API
#endif
