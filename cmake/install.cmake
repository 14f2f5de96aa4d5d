# Installation: `cmake --install build --prefix PREFIX` puts the program,
# the shared libraries, the public headers, the CMake package, the
# pkg-config files, the Python module, the sample drives, the man pages,
# the bash completion and the system registration store under the GNU
# installation folders of PREFIX.
#
# Every installed binary finds its libraries through a run path relative to
# $ORIGIN, and every installed file that names another one does so
# relatively, so a prefix can be moved or copied as a whole.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The ABI number of the linked shared libraries: it goes up when a change
# breaks programs linked against an older release. The file names carry
# the release version (libtrevanqo_core.so.0.2.0).
set(TREVANQO_SOVERSION 1)

# Where the parts go, relative to the prefix.
set(TREVANQO_INSTALL_SERVERDIR ${CMAKE_INSTALL_LIBDIR}/trevanqo)
set(TREVANQO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/trevanqo)
set(TREVANQO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Trevanqo)
set(TREVANQO_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(TREVANQO_INSTALL_SAMPLEDIR ${CMAKE_INSTALL_DATADIR}/trevanqo/samples)
# The installed registration store: one file of a registry.d folder under
# $XDG_DATA_DIRS (automation/store_search.h).
set(TREVANQO_INSTALL_STOREDIR ${CMAKE_INSTALL_DATADIR}/trevanqo/registry.d)
# Debian's folder for modules of /usr/bin/python3; under another prefix
# PYTHONPATH names it.
set(TREVANQO_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Folder of the Python module, relative to the prefix")
set(TREVANQO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/trevanqo)
set(TREVANQO_INSTALL_BASHCOMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# "$ORIGIN/<the way from folder `from` to folder `to`>", for run paths.
function(trevanqo_origin_path out from to)
  file(RELATIVE_PATH way ${CMAKE_INSTALL_PREFIX}/${from} ${CMAKE_INSTALL_PREFIX}/${to})
  string(REGEX REPLACE "/$" "" way "${way}")
  if(way STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${way}" PARENT_SCOPE)
  endif()
endfunction()

trevanqo_origin_path(rpath_bin ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
trevanqo_origin_path(rpath_server ${TREVANQO_INSTALL_SERVERDIR} ${CMAKE_INSTALL_LIBDIR})
trevanqo_origin_path(rpath_python ${TREVANQO_INSTALL_PYTHONDIR}/trevanqo ${CMAKE_INSTALL_LIBDIR})

# The linked libraries: a SONAME from the ABI number; each finds its
# siblings in its own folder.
foreach(lib trevanqo_automation trevanqo_core)
  set_target_properties(${lib} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${TREVANQO_SOVERSION} INSTALL_RPATH "$ORIGIN")
endforeach()
set_target_properties(trevanqo_automation PROPERTIES EXPORT_NAME automation)
set_target_properties(trevanqo_core PROPERTIES EXPORT_NAME core)
add_library(Trevanqo::automation ALIAS trevanqo_automation)
add_library(Trevanqo::core ALIAS trevanqo_core)

# The in-process server is a module loaded by path: no SONAME. It also
# finds the object layer in its own folder, where the Python wheel keeps it.
set_target_properties(trevanqo_server PROPERTIES INSTALL_RPATH "${rpath_server};$ORIGIN")
set_target_properties(trevanqo PROPERTIES INSTALL_RPATH "${rpath_bin}")

# `trevanqo register` with no argument looks for the installed server this
# way from the program's own folder.
file(RELATIVE_PATH server_from_bindir ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_SERVERDIR}/libtrevanqo.so)
target_compile_definitions(trevanqo PRIVATE TREVANQO_SERVER_FROM_BINDIR="${server_from_bindir}")

# The window module sits beside the server; a program that links the
# platform statically finds it this way from its own folder.
if(TARGET trevanqo_gtk_module)
  file(RELATIVE_PATH gtk_module_from_bindir ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_SERVERDIR}/libtrevanqo_gtk.so)
  target_compile_definitions(trevanqo_platform PRIVATE TREVANQO_GTK_MODULE_FROM_BINDIR="${gtk_module_from_bindir}")
  install(TARGETS trevanqo_gtk_module LIBRARY DESTINATION ${TREVANQO_INSTALL_SERVERDIR} COMPONENT gtk)
endif()

install(TARGETS trevanqo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS trevanqo_automation trevanqo_core EXPORT TrevanqoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS trevanqo_server LIBRARY DESTINATION ${TREVANQO_INSTALL_SERVERDIR})

# The public headers of the typed C++ API and the object layer: what a
# program includes, as <trevanqo/component/gps.h>, <trevanqo/reading/...>
# and <trevanqo/automation/...>, and nothing of the receiver or the
# platform. They include each other by relative paths ("../automation/ref.h"),
# so they need no include folder but the one above trevanqo/, in the source
# tree as installed. The build tree has the same set under
# <build>/include/trevanqo for add_subdirectory consumers, so that a header
# left out here shows there too; the packaging test compiles each installed
# header alone, with every warning on and as C++17 for its one #error.
set(TREVANQO_PUBLIC_HEADERS
  automation/class_factory.h
  automation/compare.h
  automation/connection_point.h
  automation/create_object.h
  automation/dispatch.h
  automation/dispatch_object.h
  automation/error.h
  automation/export.h
  automation/guid.h
  automation/late_bound.h
  automation/ref.h
  automation/requires_cxx20.h
  automation/result_codes.h
  automation/server.h
  automation/type_info.h
  automation/variant.h
  component/enums.h
  component/gps.h
  component/gps_events.h
  component/receiver_diagnostics.h
  reading/conversions.h
  reading/enums.h
  reading/gps_reading.h
)
foreach(header ${TREVANQO_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TREVANQO_INSTALL_INCLUDEDIR}/${folder}
          COMPONENT dev)
  configure_file(${PROJECT_SOURCE_DIR}/${header} ${PROJECT_BINARY_DIR}/include/trevanqo/${header} COPYONLY)
endforeach()
foreach(lib trevanqo_automation trevanqo_core)
  target_include_directories(${lib} INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
  # The headers are C++20; GCC 12 compiles C++17 unless asked.
  target_compile_features(${lib} INTERFACE cxx_std_20)
endforeach()

# find_package(Trevanqo): Trevanqo::core and Trevanqo::automation.
install(EXPORT TrevanqoTargets NAMESPACE Trevanqo:: DESTINATION ${TREVANQO_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TrevanqoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TrevanqoConfig.cmake INSTALL_DESTINATION ${TREVANQO_INSTALL_CMAKEDIR})
# Until 1.0 a minor release may change the API: 0.2 accepts 0.2.x only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TrevanqoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TrevanqoConfig.cmake ${PROJECT_BINARY_DIR}/TrevanqoConfigVersion.cmake
  DESTINATION ${TREVANQO_INSTALL_CMAKEDIR})

# pkg-config: trevanqo (the typed API) and trevanqo-automation (the object
# layer alone, for hosts that create classes by ProgID). The prefix is
# found from the file's own place, so it moves with the prefix.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
foreach(pc trevanqo trevanqo-automation)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${TREVANQO_INSTALL_PKGCONFIGDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/samples/drive-raleigh.nmea ${PROJECT_SOURCE_DIR}/samples/drive-short-gn.nmea
        ${PROJECT_SOURCE_DIR}/samples/README.md
  DESTINATION ${TREVANQO_INSTALL_SAMPLEDIR})
# The documentation folder. (The Debian packages carry their own
# copyright and change log: debian/.)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${TREVANQO_INSTALL_DOCDIR})

# Bash completion, written by the built program from its option tables
# (`trevanqo completion bash`), into the build tree's share/ as into the
# prefix's.
set(TREVANQO_COMPLETION_FILE ${PROJECT_BINARY_DIR}/share/bash-completion/completions/trevanqo)
add_custom_command(OUTPUT ${TREVANQO_COMPLETION_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/bash-completion/completions
  COMMAND trevanqo completion bash > ${TREVANQO_COMPLETION_FILE}
  DEPENDS trevanqo
  COMMENT "Writing the bash completion from the commands' option tables")
add_custom_target(trevanqo_bash_completion ALL DEPENDS ${TREVANQO_COMPLETION_FILE})
install(FILES ${TREVANQO_COMPLETION_FILE} DESTINATION ${TREVANQO_INSTALL_BASHCOMPLETIONDIR})

# Manual pages: mdoc sources in docs/man, installed compressed (gzip -n, so
# the package's bytes do not depend on the build's time).
file(GLOB TREVANQO_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
set(TREVANQO_MAN_PAGES)
foreach(page ${TREVANQO_MAN_SOURCES})
  get_filename_component(name ${page} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/share/man/man1/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/man/man1
    COMMAND gzip -9 -n -c ${page} > ${compressed}
    DEPENDS ${page})
  list(APPEND TREVANQO_MAN_PAGES ${compressed})
endforeach()
add_custom_target(trevanqo_man_pages ALL DEPENDS ${TREVANQO_MAN_PAGES})
install(FILES ${TREVANQO_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The system registration store for the installed server, found under
# $XDG_DATA_DIRS: `trevanqo.GPS` is created right after installing.
function(trevanqo_store output server_as)
  if(TREVANQO_PYTHON_WHEEL)
    set(registrar -DPYTHON=${Python_EXECUTABLE})
    set(registrar_target)
  else()
    set(registrar -DTOOL=$<TARGET_FILE:trevanqo>)
    set(registrar_target trevanqo)
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} ${registrar} -DSERVER=$<TARGET_FILE:trevanqo_server>
            -DSERVER_AS=${server_as} -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/write_store.cmake
    DEPENDS ${registrar_target} trevanqo_server ${PROJECT_SOURCE_DIR}/cmake/write_store.cmake
    COMMENT "Writing the registration store ${output}")
endfunction()
file(RELATIVE_PATH store_to_server ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_STOREDIR}
     ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_SERVERDIR}/libtrevanqo.so)
set(TREVANQO_SYSTEM_STORE ${PROJECT_BINARY_DIR}/install-stores/system/trevanqo.ini)
trevanqo_store(${TREVANQO_SYSTEM_STORE} ${store_to_server})
add_custom_target(trevanqo_system_store ALL DEPENDS ${TREVANQO_SYSTEM_STORE})
install(FILES ${TREVANQO_SYSTEM_STORE} DESTINATION ${TREVANQO_INSTALL_STOREDIR})

# The Python package: trevanqo/__init__.py, the extension module and a
# store beside them (the server the module falls back on). For a wheel
# (TREVANQO_PYTHON_WHEEL, set by setup.py) the package also carries the
# object layer and the server, and its store names the server beside it.
option(TREVANQO_PYTHON_WHEEL "Install the Python package self-contained, as a wheel holds it" OFF)
if(TARGET trevanqo_python)
  set(package_dir ${TREVANQO_INSTALL_PYTHONDIR}/trevanqo)
  set(TREVANQO_PYTHON_STORE ${PROJECT_BINARY_DIR}/install-stores/python/registry.ini)
  if(TREVANQO_PYTHON_WHEEL)
    set_target_properties(trevanqo_python PROPERTIES INSTALL_RPATH "$ORIGIN")
    trevanqo_store(${TREVANQO_PYTHON_STORE} libtrevanqo.so)
    install(TARGETS trevanqo_automation LIBRARY DESTINATION ${package_dir} NAMELINK_SKIP COMPONENT python)
    install(TARGETS trevanqo_server LIBRARY DESTINATION ${package_dir} COMPONENT python)
    if(TARGET trevanqo_gtk_module)
      install(TARGETS trevanqo_gtk_module LIBRARY DESTINATION ${package_dir} COMPONENT python)
    endif()
  else()
    set_target_properties(trevanqo_python PROPERTIES INSTALL_RPATH "${rpath_python}")
    file(RELATIVE_PATH package_to_server ${CMAKE_INSTALL_PREFIX}/${package_dir}
         ${CMAKE_INSTALL_PREFIX}/${TREVANQO_INSTALL_SERVERDIR}/libtrevanqo.so)
    trevanqo_store(${TREVANQO_PYTHON_STORE} ${package_to_server})
    install(DIRECTORY ${TREVANQO_PYTHON_DIST_INFO} DESTINATION ${TREVANQO_INSTALL_PYTHONDIR} COMPONENT python)
  endif()
  add_custom_target(trevanqo_python_store ALL DEPENDS ${TREVANQO_PYTHON_STORE})
  install(TARGETS trevanqo_python LIBRARY DESTINATION ${package_dir} COMPONENT python)
  install(FILES ${TREVANQO_PYTHON_PACKAGE_FILES} ${TREVANQO_PYTHON_STORE}
    DESTINATION ${package_dir} COMPONENT python)
endif()
