// libtrevanqo_core.so: the typed C++ API in one shared library. Its code
// comes whole from the layers' own libraries; this file only gives the
// library a source of its own.
#include "component/gps.h"
