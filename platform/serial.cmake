# The Linux platform: the termios serial control, the GLib main loop's
# timer and fd watch, the local clock, and the PlatformServices that joins
# them (with the GTK 4 window when trevanqo_gtk is built).
add_library(trevanqo_platform
  posix_seam.cpp
  port_map.cpp
  settings_text.cpp
  line_settings.cpp
  serial_errors.cpp
  serial_device.cpp
  serial_port.cpp
  glib_source.cpp
  glib_timer.cpp
  glib_main_loop.cpp
  system_clock.cpp
  linux_platform.cpp
  default_platform.cpp
)
target_include_directories(trevanqo_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trevanqo_platform PUBLIC PkgConfig::GLIB trevanqo_receiver)
# The window is a module loaded when first needed (gtk.cmake, read after
# this fragment, adds its loader): the platform links no GTK.
target_compile_definitions(trevanqo_platform PRIVATE
  TREVANQO_HAVE_GTK=$<IF:$<TARGET_EXISTS:trevanqo_gtk>,1,0>)
