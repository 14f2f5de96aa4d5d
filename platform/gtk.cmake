# The GTK 4 monitor window. Without GTK 4 the library is not built, and the
# receiver runs headless.
if(TARGET PkgConfig::GTK4)
  include(GNUInstallDirs)

  add_library(trevanqo_gtk
    gtk_window_view.cpp
    gtk_startup.cpp
    gtk_style.cpp
    gtk_mnemonic.cpp
  )
  target_include_directories(trevanqo_gtk PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(trevanqo_gtk PUBLIC trevanqo_receiver PRIVATE PkgConfig::GTK4 ${CMAKE_DL_LIBS})

  # The window icon, found by theme name: an icon-theme folder in the build
  # tree for running from there, and the same folder under the prefix for
  # an installed copy (see gtk_startup.cpp for the search order).
  set(TREVANQO_ICON_THEME_DIR ${PROJECT_BINARY_DIR}/share/icons)
  set(TREVANQO_ICON_FILE ${TREVANQO_ICON_THEME_DIR}/hicolor/32x32/apps/trevanqo.png)
  add_custom_command(
    OUTPUT ${TREVANQO_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/icons/trevanqo.png ${TREVANQO_ICON_FILE}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/trevanqo.png
    COMMENT "Installing the window icon into the build tree's icon theme")
  add_custom_target(trevanqo_gtk_icon DEPENDS ${TREVANQO_ICON_FILE})
  add_dependencies(trevanqo_gtk trevanqo_gtk_icon)
  target_compile_definitions(trevanqo_gtk PRIVATE
    TREVANQO_BUILD_ICON_DIR="${TREVANQO_ICON_THEME_DIR}"
    TREVANQO_INSTALL_ICON_DIR="${CMAKE_INSTALL_FULL_DATADIR}/icons")
  install(FILES icons/trevanqo.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps COMPONENT gtk)

  # libtrevanqo_gtk.so: the window as a module, so that the core library,
  # the server and the program link no GTK and load it only when a window
  # is first needed. It exports its entry alone.
  add_library(trevanqo_gtk_module MODULE gtk_module.cpp)
  set_target_properties(trevanqo_gtk_module PROPERTIES OUTPUT_NAME trevanqo_gtk PREFIX lib)
  target_link_libraries(trevanqo_gtk_module PRIVATE trevanqo_gtk)
  target_link_options(trevanqo_gtk_module PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/gtk_module.map ${TREVANQO_MODULE_NO_UNDEFINED})
  set_property(TARGET trevanqo_gtk_module APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gtk_module.map)

  # The platform's loader of it, and where it looks (gtk_module_loader.h):
  # the installed layout's way from the program's folder is set by
  # cmake/install.cmake; the build tree's module comes last.
  target_sources(trevanqo_platform PRIVATE gtk_module_loader.cpp)
  target_compile_definitions(trevanqo_platform PRIVATE
    TREVANQO_BUILD_GTK_MODULE="$<TARGET_FILE:trevanqo_gtk_module>")
  target_link_libraries(trevanqo_platform PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(trevanqo_platform trevanqo_gtk_module)
endif()
