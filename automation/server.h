// The runtime's routines behind a server library's four entry points.
#pragma once

#include "requires_cxx20.h"

#include "class_factory.h"
#include "export.h"

// How a server library declares its four entry points: exported (a
// version script or module definition file keeps everything else hidden)
// and in the calling convention the runtime calls them with, which is
// stdcall on 32-bit Windows.
#define TREVANQO_SERVER_ENTRY __attribute__((visibility("default")))
#if defined(_WIN32)
#define TREVANQO_SERVER_CALL __stdcall
#else
#define TREVANQO_SERVER_CALL
#endif

namespace trevanqo::automation {

// Writes the registration of every class of `project` and of its type
// library into the per-user store, with `library_path` as the in-process
// server. Fails (with error info) when the store cannot be written.
TREVANQO_API HRESULT server_register(const ProjectDescriptor& project, const char* library_path) noexcept;
// Removes the same entries, and nothing else. S_FALSE when there was
// nothing to remove.
TREVANQO_API HRESULT server_unregister(const ProjectDescriptor& project) noexcept;
TREVANQO_API HRESULT server_get_class_object(const ProjectDescriptor& project, const Guid* clsid,
                                             const Guid* iid, void** out) noexcept;
// S_OK when no object of the server is alive and no host holds a lock on
// it, so the runtime may unload the library; S_FALSE otherwise.
TREVANQO_API HRESULT server_can_unload_now() noexcept;
// The path of the loaded library that contains `address`.
TREVANQO_API std::string library_path_of(const void* address);

}  // namespace trevanqo::automation
